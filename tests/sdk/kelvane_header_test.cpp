// <scrivora/kelvane.h> and <scrivora/ole.h> as an outside host includes them, against the
// registered control.
#include <gtest/gtest.h>

#include "scrivora/kelvane.h"
#include "scrivora/ole.h"

namespace {

using ole::Automation;

Automation make_control() {
  return Automation::create(kelvane::ProgID_Scrivora);
}

TEST(KelvaneHeader, EventInterfaceAndDispatchIdentifiers) {
  const Automation box = make_control();
  ole::EventBinding events(box.object());
  EXPECT_EQ(events.events_iid(), kelvane::DIID___Scrivora);
  EXPECT_EQ(events.name_of(kelvane::__Scrivora::KeyPress), u"KeyPress");
  EXPECT_EQ(events.name_of(kelvane::__Scrivora::Validate), u"Validate");
  ole::CLSID clsid{};
  ASSERT_EQ(ole::CLSIDFromProgID(kelvane::ProgID_Scrivora, &clsid), ole::S_OK);
  EXPECT_EQ(clsid, kelvane::CLSID_Scrivora);
}

// The calls through the generated class, out of a test body so that the sanitizers' check of
// dynamic types stays away from them: the vtable is the server's, not one of a C++ object
// of this class, as for every host of a dual interface.
__attribute__((no_sanitize("vptr"))) void call_through_the_vtable(kelvane::_Scrivora* dual) {
  ole::Bstr text(u"one\r\ntwo");
  ASSERT_EQ(dual->put_Text(text.get()), ole::S_OK);
  ole::Bstr back;
  ASSERT_EQ(dual->get_Text(back.put()), ole::S_OK);
  EXPECT_EQ(back.view(), u"one\r\ntwo");
  ole::LONG position = 6, line = -1;
  ASSERT_EQ(dual->GetLineFromChar(&position, &line), ole::S_OK);
  EXPECT_EQ(line, 1);
  ole::LONG column = 2, row = 1;
  ASSERT_EQ(dual->SetCursorLocation(&column, &row), ole::S_OK);
  ole::LONG caret = -1;
  ASSERT_EQ(dual->GetCursorPosition(&caret), ole::S_OK);
  EXPECT_EQ(caret, 7);
  ASSERT_EQ(dual->put_BorderStyle(kelvane::eBorderStyle::NoBorder), ole::S_OK);
  kelvane::eBorderStyle style = kelvane::eBorderStyle::FixedSingle;
  ASSERT_EQ(dual->get_BorderStyle(&style), ole::S_OK);
  EXPECT_EQ(style, kelvane::eBorderStyle::NoBorder);
  EXPECT_EQ(dual->put_BorderStyle(static_cast<kelvane::eBorderStyle>(7)),
            ole::CTL_E_INVALIDPROPERTYVALUE);
}

// The generated class must name the dual interface's slots in vtable order: a slot out of
// place calls the wrong member.
TEST(KelvaneHeader, DualInterfaceSlotsCallTheirMembers) {
  const Automation box = make_control();
  void* dual = nullptr;
  ASSERT_EQ(box.object()->QueryInterface(kelvane::IID__Scrivora, &dual), ole::S_OK);
  call_through_the_vtable(static_cast<kelvane::_Scrivora*>(dual));
  static_cast<ole::IDispatch*>(dual)->Release();  // released as what the server made
}

}  // namespace
