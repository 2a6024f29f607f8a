// FakeFont: a minimal font object for tests, offering IDispatch (and IFontDisp) with the
// standard font DISPIDs for Name, Size, Bold, Italic, Underline, Strikethrough, Weight
// and Charset, get and put. Reads are counted so tests can see how often a font is asked.
#pragma once

#include <string>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace scrivora::testing {

struct FakeFontState {
  std::u16string name = u"Arial";
  ole::CY size{80000};
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  ole::SHORT weight = 400;
  ole::SHORT charset = 0;
  int reads = 0;
};

// A new font object (reference count 1). `state` is the object's own; reach it through
// fake_font_state() on the returned pointer.
ole::ComPtr<ole::IFontDisp> make_fake_font(const FakeFontState& state = {});
// The state of an object made by make_fake_font (null for any other object).
FakeFontState* fake_font_state(ole::IFontDisp* font);

}  // namespace scrivora::testing
