// The forms layer and its headless backend on small forms of the tests' own.
#include "platform/ui/forms.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ui/forms_headless.h"
#include "platform/ui/headless_script.h"

namespace {

using nlohmann::json;
using ui::Control;
using ui::ControlKind;

// Runs forms without a screen: a test designs controls into a ui::Form, queues user actions as
// JSON and calls show_modal, which plays them and returns once the form is closed. Handlers write
// to log_, and the backend's own record tells what was shown. That backend is shared by the whole
// process, so the fixture clears it before and after each test.
Control make(const char* name, ControlKind kind, int tab_index) {
  Control c;
  c.name = name;
  c.kind = kind;
  c.tab_index = tab_index;
  return c;
}

class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::headless::reset();
    ui::headless_forms().clear();
  }
  void TearDown() override { ui::headless_forms().clear(); }
  const json& shown() const { return ui::headless_forms().shown(); }
  std::vector<std::string> log_;
};

TEST_F(Forms, LoadBuildsFreshControlsAndUnloadDestroysThem) {
  ui::Form form;
  int loads = 0;
  form.design(make("List", ControlKind::ListBox, 0));
  // Runs on every load, not just the first, so it may count on finding the controls newly built.
  form.on_load = [&] {
    ++loads;
    form.control("List").add_item(u"entry");
  };
  form.load();
  form.control("List").list_index = 0;
  EXPECT_EQ(form.control("List").items.size(), 1u);
  // Unloading destroys the controls but keeps the design and on_load. After the next load the list
  // has one entry, not two, and list_index is back at -1.
  form.unload();
  EXPECT_FALSE(form.loaded());
  EXPECT_TRUE(form.controls().empty());
  EXPECT_THROW(form.control("List"), ole::ComError);
  form.load();
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(form.control("List").items.size(), 1u);
  EXPECT_EQ(form.control("List").list_index, -1);
}

TEST_F(Forms, SortedListsKeepAlphabeticalOrder) {
  Control sorted = make("S", ControlKind::ListBox, 0);
  sorted.sorted = true;
  Control plain = make("P", ControlKind::ListBox, 1);
  for (const char16_t* item : {u"beta", u"Alpha", u"gamma", u"alpha", u"Beta"}) {
    sorted.add_item(item);
    plain.add_item(item);
  }
  // Case is ignored at first and only breaks ties, capitals leading: Beta was added last and still
  // comes before beta, which was added first.
  EXPECT_EQ(sorted.items,
            (std::vector<std::u16string>{u"Alpha", u"alpha", u"Beta", u"beta", u"gamma"}));
  EXPECT_EQ(plain.items,
            (std::vector<std::u16string>{u"beta", u"Alpha", u"gamma", u"alpha", u"Beta"}));
}

TEST_F(Forms, HandlerMayUnloadTheFormThatHoldsIt) {
  ui::Form form;
  Control button = make("Close", ControlKind::CommandButton, 0);
  const std::string long_text(200, 'x');  // lives in the handler, which unload destroys
  // unload destroys the control that owns this handler while it is still running, so whoever calls
  // it must keep a copy alive until it returns; the next line still reads long_text and this.
  button.on_click = [&form, long_text, this] {
    form.unload();
    log_.push_back(long_text);
  };
  form.design(button);
  // The second click reaches a form that is already unloaded and must do nothing, so log_ ends up
  // with one entry.
  ui::headless_forms().queue(json::array({{{"click", "Close"}}, {{"click", "Close"}}}));
  form.show_modal();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], long_text);
  EXPECT_FALSE(form.loaded());
}

TEST_F(Forms, AFormBeingShownCannotBeShownAgainFromItsOwnLoop) {
  ui::Form form;
  Control again = make("Again", ControlKind::CommandButton, 0);
  again.on_click = [&] {
    // The error is caught inside the handler, so the outer loop goes on to the queued close.
    try {
      form.show_modal();
      log_.push_back("shown twice");
    } catch (const ole::ComError& error) {
      log_.push_back(std::to_string(error.number()));
    }
  };
  form.design(again);
  ui::headless_forms().queue(json::array({{{"click", "Again"}}, {{"close", true}}}));
  form.show_modal();
  EXPECT_EQ(log_, std::vector<std::string>{"400"});
  EXPECT_FALSE(form.showing());
  ui::headless_forms().queue(json::array({{{"close", true}}}));
  form.show_modal();  // shown again once closed
  EXPECT_FALSE(form.loaded());
}

TEST_F(Forms, KeysFollowFocusAndButtonFlags) {
  ui::Form form;
  auto logging = [&](Control c) {
    // The name is captured by value because c is a local copy that is gone once the lambda
    // returns.
    c.on_click = [&, name = c.name] { log_.push_back(name); };
    return c;
  };
  form.design(make("Caption", ControlKind::Label, 0));
  form.design(logging(make("Check", ControlKind::CheckBox, 1)));
  form.design(make("Group", ControlKind::Frame, 2));
  Control ok = logging(make("OK", ControlKind::CommandButton, 3));
  ok.default_button = true;
  Control cancel = logging(make("Cancel", ControlKind::CommandButton, 4));
  cancel.cancel_button = true;
  form.design(ok);
  form.design(cancel);
  form.design(logging(make("Plain", ControlKind::CommandButton, 5)));

  form.load();
  // Caption has the lowest tab index, but a label takes no focus, so Check gets it. The steps
  // below also pass over the frame and wrap from Plain back to Check.
  EXPECT_EQ(form.focused(), "Check");
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) {
    form.focus_next();
    order.push_back(form.focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"OK", "Cancel", "Plain", "Check", "OK"}));

  struct Row {
    const char* focus;
    const char* key;
    std::vector<std::string> clicks;
  };
  const Row rows[] = {
      {"Plain", "Enter", {"OK"}},  // the default button takes Enter wherever the focus is
      {"Plain", "Escape", {"Cancel"}},
      {"Plain", "Space", {"Plain"}},
      {"Check", "Space", {"Check"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.focus) + " " + row.key);
    log_.clear();
    form.set_focus(row.focus);
    // Performs one key directly on the loaded form, so it stays open and keeps its state from row
    // to row.
    ui::HeadlessFormBackend::perform(form, {{"key", row.key}});
    EXPECT_EQ(log_, row.clicks);
  }
  // Space both clicks and ticks the box; it was clicked in one row only, so the value is 1.
  EXPECT_EQ(form.control("Check").value, 1);
}

TEST_F(Forms, ScriptSkipsABadActionAndClosesAFormLeftOpen) {
  ui::Form form;
  form.caption = u"Test";
  Control list = make("List", ControlKind::ListBox, 0);
  list.items = {u"one", u"two"};
  list.on_click = [&] { log_.push_back(ole::to_utf8(form.control("List").selected_text())); };
  form.design(list);
  // The list has no "three" and the form no control called Missing; both actions are skipped, and
  // the third still runs. Nothing closes the form, so the backend does it and says so on stderr.
  ui::headless::push("forms", json::array({{{"select", {"List", "three"}}},
                                           {{"click", "Missing"}},
                                           {{"select", {"List", "two"}}}}));
  ::testing::internal::CaptureStderr();
  form.show_modal();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log_, std::vector<std::string>{"two"});
  EXPECT_NE(errors.find("closed without an answer"), std::string::npos);
  EXPECT_NE(errors.find("Missing"), std::string::npos);
  EXPECT_FALSE(form.loaded());
  // load, three actions, the close; the same in the headless record.
  ASSERT_EQ(shown().size(), 5u);
  // Entry 0 is the load and entries 1 to 3 follow the actions, so this is the state after "two",
  // the second item, was selected.
  EXPECT_EQ(shown().at(3).at("controls").at(0).at("list_index"), 1);
  EXPECT_EQ(shown().at(4).at("closed"), true);
  EXPECT_EQ(ui::headless::shown().size(), 5u);
}

}  // namespace
