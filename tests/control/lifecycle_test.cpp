// The control's lifecycle: connection to the box's events, and the layout that lays the
// box over the whole control on Initialize and Resize.
#include <gtest/gtest.h>

#include "platform/ole/com_error.h"
#include "tests/support/test_control.h"

namespace scrivora::testing {
namespace {

TEST(Lifecycle, ConnectsToTheBoxForItsWholeLife) {
  RecordingSite site;
  auto fake = std::make_unique<FakeBox>();
  FakeBox* box = fake.get();
  {
    Scrivora control(std::move(fake), std::make_unique<IdleDialog>(), site);
    EXPECT_NE(box->events(), nullptr);
    EXPECT_EQ(&control.box(), box);
  }
  // The box went with the control; a dangling sink would have shown up under ASan.
}

TEST(Lifecycle, InitializeLaysTheBoxOverTheDesignedSizeWithFourStepsOnly) {
  TestControl f;
  f.box->left = 100;
  f.box->top = 200;
  f.control->Initialize();
  EXPECT_EQ(f.box->calls,
            (std::vector<std::string>{"Left=0", "Top=0", "Width=4815", "Height=3645"}));
  EXPECT_TRUE(f.site.changed.empty());
  EXPECT_TRUE(f.site.raised.empty());
}

TEST(Lifecycle, ResizeFollowsTheControlDownToNothingAndBack) {
  TestControl f;
  f.control->Initialize();
  struct Step {
    float width, height;
  };
  for (const Step& s : {Step{0, 0}, Step{9000, 120.5f}, Step{1, 0}}) {
    f.site.width = s.width;
    f.site.height = s.height;
    f.control->Resize();
    EXPECT_EQ(f.box->left, 0);
    EXPECT_EQ(f.box->top, 0);
    EXPECT_EQ(f.box->width, s.width);
    EXPECT_EQ(f.box->height, s.height);
  }
}

TEST(Lifecycle, ARefusedSizeEndsTheLayoutWithTheBoxError) {
  TestControl f;
  f.box->fail_on("Width");
  EXPECT_THROW(f.control->Resize(), ole::ComError);
  EXPECT_EQ(f.box->calls, (std::vector<std::string>{"Left=0", "Top=0", "Width=4815"}));
}

}  // namespace
}  // namespace scrivora::testing
