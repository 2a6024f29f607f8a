// Window handles and the one-window draw lock.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/ui/ui.h"

namespace {

TEST(WindowHandles, AreUniqueAndNeverZero) {
  std::set<ui::HWND> seen;
  // No handle is released inside the loop, so all 1000 are live together; the set drops
  // duplicates, so one repeated handle would leave its size at 999.
  for (int i = 0; i < 1000; ++i) seen.insert(ui::allocate_window());
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_FALSE(seen.count(0));
  for (ui::HWND h : seen) ui::release_window(h);
}

TEST(WindowLock, OneWindowAtATime) {
  const ui::HWND a = ui::allocate_window(), b = ui::allocate_window();
  std::vector<ui::LockChange> heard;
  const int token = ui::subscribe_lock(a, [&](ui::HWND h, ui::LockChange c) {
    EXPECT_EQ(h, a);
    heard.push_back(c);
  });

  // Handle 0 asks for an unlock, and the result says whether anything was unlocked, so it is 0
  // here and 1 once a is locked.
  EXPECT_EQ(ui::LockWindowUpdate(0), 0) << "nothing locked yet";
  EXPECT_EQ(ui::LockWindowUpdate(a), 1);
  EXPECT_EQ(ui::locked_window(), a);
  EXPECT_EQ(ui::LockWindowUpdate(b), 0) << "a second window cannot be locked";
  EXPECT_EQ(ui::LockWindowUpdate(a), 0) << "nor the same one twice";
  EXPECT_EQ(ui::locked_window(), a);
  EXPECT_EQ(ui::LockWindowUpdate(0), 1);
  EXPECT_EQ(ui::locked_window(), 0u);
  EXPECT_EQ(ui::LockWindowUpdate(0), 0);
  // The refused calls above must notify nobody: one successful lock and one successful unlock
  // leave just these two entries.
  EXPECT_EQ(heard, (std::vector{ui::LockChange::Locked, ui::LockChange::Unlocked}));

  // Releasing the locked window unlocks it, and a released handle cannot be locked.
  ASSERT_EQ(ui::LockWindowUpdate(a), 1);
  ui::release_window(a);
  EXPECT_EQ(ui::locked_window(), 0u);
  EXPECT_EQ(heard.back(), ui::LockChange::Unlocked);
  EXPECT_EQ(ui::LockWindowUpdate(a), 0);

  ui::unsubscribe_lock(token);
  ASSERT_EQ(ui::LockWindowUpdate(b), 1);
  EXPECT_EQ(ui::LockWindowUpdate(0), 1);
  // The 4 entries are two Locked and Unlocked pairs, the second pair ending with the release of a
  // instead of an explicit unlock.
  EXPECT_EQ(heard.size(), 4u) << "b's changes are not a's listener's business";
  ui::release_window(b);
}

TEST(WindowLock, ListenerMayCallBack) {
  const ui::HWND a = ui::allocate_window();
  // Starts at a nonzero value, so the final 0 can only come from the listener having run and read
  // the lock state.
  ui::HWND seen_locked = 1;
  const int token = ui::subscribe_lock(a, [&](ui::HWND, ui::LockChange c) {
    if (c == ui::LockChange::Unlocked) seen_locked = ui::locked_window();
  });
  ui::LockWindowUpdate(a);
  ui::LockWindowUpdate(0);
  EXPECT_EQ(seen_locked, 0u) << "the unlock is complete when the view repaints";
  ui::unsubscribe_lock(token);
  ui::release_window(a);
}

}  // namespace
