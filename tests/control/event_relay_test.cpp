// The event relay: each box event is raised as the control's event with its DISPID and
// VT_BYREF arguments pointing at the box's own variables.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ole/com_error.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_control.h"

namespace scrivora::testing {
namespace {

using ole::VARTYPE;
using ole::VT_BOOL;
using ole::VT_BYREF;
using ole::VT_DISPATCH;
using ole::VT_I2;
using ole::VT_I4;
using ole::VT_R4;

// The variables a box passes, one of each kind an event uses.
struct BoxVariables {
  // Every variable has its own address, so two swapped arguments of the same type, such as s1 and
  // s2, fail the pointer comparison.
  SHORT s1 = 1, s2 = 2, s3 = 3;
  LONG effect = 7;
  float x = 10.5f, y = -3.25f;
  VARIANT_BOOL flag = 0;
  // Null is enough here, because the test compares the address of this variable and not the object
  // it would name.
  ole::IDispatch* data = nullptr;
};

// One row per event. The types are listed without VT_BYREF, which the test adds itself, and the
// pointers come from a function because each case gets new variables whose addresses are not known
// when the table is built.
struct EventCase {
  const char* name;
  ole::DISPID id;
  std::function<void(BoxEvents&, BoxVariables&)> fire;
  std::vector<VARTYPE> types;
  std::function<std::vector<void*>(BoxVariables&)> expected_pointers;
};

// Fires each row at the control's event sink and compares what the site recorded: one event, its
// id, and for each argument the type and the address. Comparing addresses rather than values is
// what tells a reference from a copy.
TEST(EventRelay, EveryBoxEventIsRaisedWithItsIdAndReferencesToTheBoxsVariables) {
  using V = BoxVariables;
  // The rows follow the ids from 1 to 17, which is also the alphabetical order of the names. In a
  // row, types and expected_pointers must have the same length, since a single index walks both.
  const std::vector<EventCase> cases = {
      {"Change",
       1,
       [](BoxEvents& e, V&) { e.Change(); },
       {},
       [](V&) { return std::vector<void*>{}; }},
      {"Click",
       2,
       [](BoxEvents& e, V&) { e.Click(); },
       {},
       [](V&) { return std::vector<void*>{}; }},
      {"DblClick",
       3,
       [](BoxEvents& e, V&) { e.DblClick(); },
       {},
       [](V&) { return std::vector<void*>{}; }},
      {"KeyDown",
       4,
       [](BoxEvents& e, V& v) { e.KeyDown(v.s1, v.s2); },
       {VT_I2, VT_I2},
       [](V& v) {
         return std::vector<void*>{&v.s1, &v.s2};
       }},
      {"KeyPress",
       5,
       [](BoxEvents& e, V& v) { e.KeyPress(v.s1); },
       {VT_I2},
       [](V& v) { return std::vector<void*>{&v.s1}; }},
      {"KeyUp",
       6,
       [](BoxEvents& e, V& v) { e.KeyUp(v.s1, v.s2); },
       {VT_I2, VT_I2},
       [](V& v) {
         return std::vector<void*>{&v.s1, &v.s2};
       }},
      {"MouseDown",
       7,
       [](BoxEvents& e, V& v) { e.MouseDown(v.s1, v.s2, v.x, v.y); },
       {VT_I2, VT_I2, VT_R4, VT_R4},
       [](V& v) {
         return std::vector<void*>{&v.s1, &v.s2, &v.x, &v.y};
       }},
      {"MouseMove",
       8,
       [](BoxEvents& e, V& v) { e.MouseMove(v.s1, v.s2, v.x, v.y); },
       {VT_I2, VT_I2, VT_R4, VT_R4},
       [](V& v) {
         return std::vector<void*>{&v.s1, &v.s2, &v.x, &v.y};
       }},
      {"MouseUp",
       9,
       [](BoxEvents& e, V& v) { e.MouseUp(v.s1, v.s2, v.x, v.y); },
       {VT_I2, VT_I2, VT_R4, VT_R4},
       [](V& v) {
         return std::vector<void*>{&v.s1, &v.s2, &v.x, &v.y};
       }},
      {"OLECompleteDrag",
       10,
       [](BoxEvents& e, V& v) { e.OLECompleteDrag(v.effect); },
       {VT_I4},
       [](V& v) { return std::vector<void*>{&v.effect}; }},
      {"OLEDragDrop",
       11,
       [](BoxEvents& e, V& v) { e.OLEDragDrop(v.data, v.effect, v.s1, v.s2, v.x, v.y); },
       {VT_DISPATCH, VT_I4, VT_I2, VT_I2, VT_R4, VT_R4},
       [](V& v) { return std::vector<void*>{&v.data, &v.effect, &v.s1, &v.s2, &v.x, &v.y}; }},
      {"OLEDragOver",
       12,
       [](BoxEvents& e, V& v) { e.OLEDragOver(v.data, v.effect, v.s1, v.s2, v.x, v.y, v.s3); },
       {VT_DISPATCH, VT_I4, VT_I2, VT_I2, VT_R4, VT_R4, VT_I2},
       [](V& v) {
         // s3 comes last, after the coordinates, and is the only thing that sets this argument
         // list apart from that of OLEDragDrop.
         return std::vector<void*>{&v.data, &v.effect, &v.s1, &v.s2, &v.x, &v.y, &v.s3};
       }},
      {"OLEGiveFeedback",
       13,
       [](BoxEvents& e, V& v) { e.OLEGiveFeedback(v.effect, v.flag); },
       {VT_I4, VT_BOOL},
       [](V& v) {
         // VARIANT_BOOL is a 16-bit integer just like SHORT, so only the recorded VT_BOOL shows
         // that the flag was not passed as a VT_I2.
         return std::vector<void*>{&v.effect, &v.flag};
       }},
      {"OLESetData",
       14,
       [](BoxEvents& e, V& v) { e.OLESetData(v.data, v.s1); },
       {VT_DISPATCH, VT_I2},
       [](V& v) {
         return std::vector<void*>{&v.data, &v.s1};
       }},
      {"OLEStartDrag",
       15,
       [](BoxEvents& e, V& v) { e.OLEStartDrag(v.data, v.effect); },
       {VT_DISPATCH, VT_I4},
       [](V& v) {
         return std::vector<void*>{&v.data, &v.effect};
       }},
      {"SelChange",
       16,
       [](BoxEvents& e, V&) { e.SelChange(); },
       {},
       [](V&) { return std::vector<void*>{}; }},
      {"Validate",
       17,
       [](BoxEvents& e, V& v) { e.Validate(v.flag); },
       {VT_BOOL},
       [](V& v) { return std::vector<void*>{&v.flag}; }},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new control and new variables for each case, so raised and calls hold nothing from the row
    // before.
    TestControl f;
    BoxVariables vars;
    c.fire(*f.box->events(), vars);
    // Asserted rather than expected, because the next line indexes the first element.
    ASSERT_EQ(f.site.raised.size(), 1u);
    const auto& raised = f.site.raised[0];
    EXPECT_EQ(raised.id, c.id);
    const auto pointers = c.expected_pointers(vars);
    // The sizes must match before the loop indexes both lists; for an event without arguments both
    // are 0 and the loop does not run.
    ASSERT_EQ(raised.args.size(), c.types.size());
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      // VT_BYREF is a flag bit, 0x4000, so a SHORT argument (VT_I2 is 2) has to arrive as 0x4002.
      EXPECT_EQ(raised.args[i].vt, VT_BYREF | c.types[i]) << "argument " << i;
      EXPECT_EQ(raised.args[i].byref, pointers[i]) << "argument " << i;
    }
    EXPECT_TRUE(f.box->calls.empty()) << "the relay touches nothing else";
  }
}

// Plays the host that changes an argument during the event. The raise calls take the variables by
// reference, so what the handler stores must be in them as soon as the call returns.
TEST(EventRelay, AHostsAssignmentsThroughTheReferencesReachTheBox) {
  TestControl f;
  // One handler serves both events and tells them apart by id, since args[0] is a SHORT for 5 and
  // a VARIANT_BOOL for 17.
  f.site.on_event = [](ole::DISPID id, std::span<ole::VARIANT> args) {
    if (id == 5) *args[0].piVal = 0;                      // KeyPress: KeyAscii 0
    if (id == 17) *args[0].pboolVal = ole::VARIANT_TRUE;  // Validate: Cancel
  };
  SHORT key_ascii = 'a';
  f.box->raise_key_press(key_ascii);
  EXPECT_EQ(key_ascii, 0);
  VARIANT_BOOL cancel = ole::VARIANT_FALSE;
  f.box->raise_validate(cancel);
  EXPECT_EQ(cancel, ole::VARIANT_TRUE);

  // Without a host handler, the variables come back as the box passed them.
  f.site.on_event = nullptr;
  // Set again to values other than those the handler stored, so a leftover 0 or VARIANT_TRUE would
  // show.
  key_ascii = 'b';
  cancel = ole::VARIANT_FALSE;
  f.box->raise_key_press(key_ascii);
  f.box->raise_validate(cancel);
  EXPECT_EQ(key_ascii, 'b');
  EXPECT_EQ(cancel, ole::VARIANT_FALSE);
}

TEST(EventRelay, TheDataObjectReachingTheHostIsTheBoxsOwn) {
  TestControl f;
  auto data = make_fake_font();  // any automation object will do
  ole::IDispatch* seen = nullptr;
  // The argument is a pointer to the box's variable, so one dereference gives the object pointer
  // itself. No reference is taken; data keeps the object alive for the comparison.
  f.site.on_event = [&](ole::DISPID, std::span<ole::VARIANT> args) { seen = *args[0].ppdispVal; };
  ole::IDispatch* variable = data.get();
  LONG effect = 1;
  f.box->events()->OLEStartDrag(variable, effect);
  EXPECT_EQ(seen, data.get());
}

TEST(EventRelay, ChangeWithArrangeWordsOffRaisesChangeAndDoesNothingElse) {
  TestControl f;
  // Stored straight in the fake's field, not through the control, so that calls stays empty for
  // the check below.
  f.box->text = u"some words";
  f.box->raise_change();
  ASSERT_EQ(f.site.raised.size(), 1u);
  EXPECT_EQ(f.site.raised[0].id, 1);
  EXPECT_TRUE(f.box->calls.empty());
  EXPECT_TRUE(f.site.changed.empty());
}

TEST(EventRelay, AHostMayCallTheControlDuringAnEventAndNestedEventsAreRelayedAtOnce) {
  TestControl f;
  // Makes the fake raise Change whenever its text is written, which is what nests one event in the
  // other here.
  f.box->change_on_write = ChangeOnWrite::Always;
  bool wrote = false;
  f.site.on_event = [&](ole::DISPID id, std::span<ole::VARIANT>) {
    // The nested Change enters this same handler again with id 1 and falls through. The wrote flag
    // keeps the write to a single one even if SelChange came again.
    if (id == 16 && !wrote) {  // SelChange: the host writes Text, which raises Change
      wrote = true;
      f.control->let_Text(u"changed");
    }
  };
  f.box->raise_sel_change();
  ASSERT_EQ(f.site.raised.size(), 2u);
  // SelChange stands first although its handler had not returned when Change was raised: the outer
  // event is recorded before the host runs, and the inner one is not held back until it ends.
  EXPECT_EQ(f.site.raised[0].id, 16);
  EXPECT_EQ(f.site.raised[1].id, 1);
  EXPECT_EQ(f.box->text, u"changed");
}

// The exception has to pass from the site through the relay and out of the box's raise call. A
// relay that caught it would hide the host's failure from the box.
TEST(EventRelay, AHostHandlersErrorGoesBackToTheBox) {
  TestControl f;
  f.site.on_event = [](ole::DISPID, std::span<ole::VARIANT>) {
    throw ole::ComError(ole::E_FAIL, u"host failed");
  };
  EXPECT_THROW(f.box->raise_change(), ole::ComError);
}

}  // namespace
}  // namespace scrivora::testing
