// The client layer against the registered control: created by ProgID, called by name,
// by-reference arguments typed from the type information, errors as ComError, events
// bound by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ole/automation.h"
#include "platform/ole/event_binding.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/ui/window_content.h"

namespace {

using ole::Automation;
using ole::Variant;

// Each test makes its own control, so text, handlers and errors from one test cannot reach
// another.
Automation make_control() {
  return Automation::create(u"kelvane.Scrivora");
}

TEST(Client, CallsByNameWithoutRegardToCase) {
  const Automation box = make_control();
  box.put(u"tEXT", Variant::from_string(u"one\r\ntwo"));
  EXPECT_EQ(box.get(u"TEXT").to_string(), u"one\r\ntwo");
  // In "one\r\ntwo" the second line starts at position 5, so position 6 lies inside "two" and its
  // zero-based line is 1.
  EXPECT_EQ(box.call(u"getlinefromchar", {Variant::from_i4(6)}).to_i4(), 1);
}

// Without the declared type a by-reference Long given as text went as a Variant, which
// the member coerces into a temporary, so nothing it wrote could come back.
TEST(Client, ByReferenceArgumentsTravelAsTheDeclaredType) {
  const Automation box = make_control();
  box.put(u"Text", Variant::from_string(u"one\r\ntwo"));
  // Starting as text matters: only then does the Long found after the call show that the declared
  // type was applied to the caller's own Variant.
  Variant position = Variant::from_string(u"6");
  EXPECT_EQ(box.call(u"GetLineFromChar", {ole::by_ref(position)}).to_i4(), 1);
  EXPECT_EQ(position.vt(), ole::VT_I4);
  EXPECT_EQ(position.to_i4(), 6);

  const ole::DISPID load = box.id_of(u"LoadFile");
  EXPECT_EQ(ole::declared_param_type(box.object(), load, ole::DISPATCH_METHOD, 0), ole::VT_BSTR);
  // eFileType, an enumeration, travels as a Long.
  EXPECT_EQ(ole::declared_param_type(box.object(), load, ole::DISPATCH_METHOD, 1), ole::VT_I4);
  // Indexes 0 and 1 are the path and the file type; index 2 is past them and must answer VT_EMPTY
  // rather than fail.
  EXPECT_EQ(ole::declared_param_type(box.object(), load, ole::DISPATCH_METHOD, 2), ole::VT_EMPTY);
}

TEST(Client, ErrorsCarryTheMembersNumberAndDescription) {
  const Automation box = make_control();
  try {
    box.put(u"BorderStyle", Variant::from_i4(7));
    // FAIL ends the test here, so a put that throws nothing cannot pass unnoticed.
    FAIL() << "an invalid border style was accepted";
  } catch (const ole::ComError& e) {
    EXPECT_EQ(e.number(), 380);
    EXPECT_EQ(e.description(), u"Invalid property value");
  }
  try {
    box.get(u"NoSuchMember");
    FAIL() << "an unknown name was accepted";
  } catch (const ole::ComError& e) {
    // The name lookup fails before any member runs, so the HRESULT itself is compared, and the
    // description must contain the name that was asked for.
    EXPECT_EQ(e.code(), ole::DISP_E_UNKNOWNNAME);
    EXPECT_NE(e.description().find(u"NoSuchMember"), std::u16string::npos);
  }
  // Starts as S_OK so that the check below proves try_invoke filled it in. Text is a property, so
  // invoking it with the method flag alone finds no member, and the failure is returned instead of
  // thrown.
  ole::ComError error(ole::S_OK);
  EXPECT_EQ(box.try_invoke(box.id_of(u"Text"), ole::DISPATCH_METHOD, {}, nullptr, &error),
            ole::DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(error.code(), ole::DISP_E_MEMBERNOTFOUND);
  EXPECT_THROW(Automation::create(u"no.SuchClass"), ole::ComError);
}

TEST(Client, EventsAreBoundByNameAndAnswerThroughByReferenceArguments) {
  const Automation box = make_control();
  ole::EventBinding events(box.object());
  EXPECT_EQ(events.name_of(5), u"KeyPress");
  EXPECT_THROW(events.on(u"NoSuchEvent", nullptr), ole::ComError);

  int changes = 0;
  std::vector<std::u16string> seen;
  events.on(u"change", [&](std::span<ole::VARIANT> args) {
    EXPECT_TRUE(args.empty());
    ++changes;
  });
  events.on(u"KeyPress", [](std::span<ole::VARIANT> args) {
    ASSERT_EQ(args.size(), 1u);
    // piVal points at the caller's own key code, so writing 0 through the argument cancels the "x"
    // while other keys pass unchanged.
    if (*args[0].piVal == 'x') {
      EXPECT_EQ(ole::assign_by_ref(args[0], Variant::from_i2(0)), ole::S_OK);
    }
  });
  events.on_any([&](ole::DISPID, std::u16string_view name, std::span<ole::VARIANT>) {
    seen.emplace_back(name);
  });
  box.put(u"Text", Variant::from_string(u"a"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen.front(), u"Change");

  // Typing is user input, not a member of the control, so the test reaches the engine through the
  // control's window.
  auto window =
      ole::ComPtr<ole::IDispatch>(box.object()).query<ole::IOleWindow>(ole::IID_IOleWindow);
  ASSERT_TRUE(window);
  ole::HWND hwnd = 0;
  ASSERT_EQ(window->GetWindow(&hwnd), ole::S_OK);
  richtext::RichTextBox* engine = ui::window_content(hwnd).box;
  ASSERT_NE(engine, nullptr);
  // The caret goes after "a". The handler swallows "x", then "b" is inserted, which gives "ab" and
  // exactly one more Change.
  box.put(u"SelStart", Variant::from_i4(1));
  for (char16_t c : std::u16string(u"xb")) engine->key_press(ole::SHORT(c));
  EXPECT_EQ(box.get(u"Text").to_string(), u"ab");

  events.disconnect();
  box.put(u"Text", Variant::from_string(u"quiet"));
  EXPECT_EQ(changes, 2);  // the one from "ab" typed above, none after disconnecting
}

}  // namespace
