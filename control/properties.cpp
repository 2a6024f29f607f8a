// The property surface: every property but ArrangeWords is a window onto the box. A read
// asks the box and converts by the property's group; a write converts, tells the box and,
// once the box has accepted, sends the container the property-change notification. Errors
// are not handled here: a refused write reaches the caller and sends nothing.
#include <array>
#include <cmath>
#include <cstddef>

#include "control/scrivora.h"
#include "platform/ole/com_error.h"

namespace scrivora {
namespace {

// ---- Groups: how a value crosses between the property and the box ----

template <class V, class A = V>
struct Unchanged {
  using Value = V;  // what the property's get returns
  using Arg = A;    // what its let takes
  using BoxValue = V;
  using BoxArg = A;
  static Value from_box(BoxValue v) { return v; }
  static BoxArg to_box(Arg v) { return v; }
};

using Boolean = Unchanged<VARIANT_BOOL>;
using Long = Unchanged<LONG>;
using Color = Unchanged<OLE_COLOR>;  // the Long group, declared as OLE_COLOR
using String = Unchanged<std::u16string, std::u16string_view>;
using FontRef = Unchanged<ole::ComPtr<ole::IFontDisp>, ole::IFontDisp*>;

// Overflow is reported as the control's error 6, not DISP_E_OVERFLOW: it is raised by the
// property itself after the dispatch layer has accepted the call, so the host has to see
// it as the member's error number, the one a host's error object shows for an overflow.
LONG round_half_even(float value) {
  const double v = value;
  double whole = std::floor(v);
  const double fraction = v - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0))  // also NaN
    throw ole::ComError(ole::CTL_E_OVERFLOW, u"Overflow");
  return static_cast<LONG>(whole);
}

// A Single in the box, a Long on the surface. Long to Single rounds to the nearest
// Single, which is exact up to 16,777,216 in magnitude.
struct LongOverSingle {
  using Value = LONG;
  using Arg = LONG;
  using BoxValue = float;
  using BoxArg = float;
  static Value from_box(BoxValue v) { return round_half_even(v); }
  static BoxArg to_box(Arg v) { return static_cast<float>(v); }
};

template <class Group>
struct Row {
  std::u16string_view name;  // exactly as declared: the name the notification carries
  typename Group::BoxValue (Box::*get)();
  void (Box::*set)(typename Group::BoxArg);
};

// ---- The pass-through properties, in declaration order ----
// (SelAlignment ... SelUnderline follow as SelFormatNames; SelTabs is indexed.)

constexpr Row<Boolean> AutoVerbMenuRow{u"AutoVerbMenu", &Box::AutoVerbMenu, &Box::set_AutoVerbMenu};
constexpr Row<Color> BackColorRow{u"BackColor", &Box::BackColor, &Box::set_BackColor};
constexpr Row<Long> BorderStyleRow{u"BorderStyle", &Box::BorderStyle, &Box::set_BorderStyle};
constexpr Row<LongOverSingle> BulletIndentRow{u"BulletIndent", &Box::BulletIndent,
                                              &Box::set_BulletIndent};
constexpr Row<Boolean> EnabledRow{u"Enabled", &Box::Enabled, &Box::set_Enabled};  // hosting side
constexpr Row<FontRef> FontRow{u"Font", &Box::Font, &Box::putref_Font};
constexpr Row<Boolean> HideSelectionRow{u"HideSelection", &Box::HideSelection,
                                        &Box::set_HideSelection};
constexpr Row<Boolean> LockedRow{u"Locked", &Box::Locked, &Box::set_Locked};
constexpr Row<Long> MaxLengthRow{u"MaxLength", &Box::MaxLength, &Box::set_MaxLength};
constexpr Row<Long> MousePointerRow{u"MousePointer", &Box::MousePointer, &Box::set_MousePointer};
constexpr Row<LongOverSingle> RightMarginRow{u"RightMargin", &Box::RightMargin,
                                             &Box::set_RightMargin};
constexpr Row<String> TextRow{u"Text", &Box::Text, &Box::set_Text};
constexpr Row<String> ToolTipTextRow{u"ToolTipText", &Box::ToolTipText,
                                     &Box::set_ToolTipText};  // hosting side
constexpr Row<Long> SelLengthRow{u"SelLength", &Box::SelLength, &Box::set_SelLength};
constexpr Row<String> SelRTFRow{u"SelRTF", &Box::SelRTF, &Box::set_SelRTF};
constexpr Row<Long> SelStartRow{u"SelStart", &Box::SelStart, &Box::set_SelStart};
constexpr Row<String> SelTextRow{u"SelText", &Box::SelText, &Box::set_SelText};
constexpr Row<String> TextRTFRow{u"TextRTF", &Box::TextRTF, &Box::set_TextRTF};

// The Variant group: the box's Variant and the caller's, each passed on unchanged.
// Indexed by SelFormat.
constexpr auto& SelFormatNames = richtext::SelPropertyNames;
constexpr std::u16string_view SelTabsName = u"SelTabs";  // for every Element

std::u16string_view sel_format_name(SelFormat which) {
  const auto index = static_cast<std::size_t>(which);
  if (index >= std::size(SelFormatNames)) throw ole::ComError(ole::DISP_E_MEMBERNOTFOUND);
  return SelFormatNames[index];
}

template <class Group>
typename Group::Value read(Box& box, const Row<Group>& row) {
  return Group::from_box((box.*row.get)());
}

// Returns the name to notify; reached only when the box accepted the value.
template <class Group>
std::u16string_view write(Box& box, const Row<Group>& row, typename Group::Arg value) {
  (box.*row.set)(Group::to_box(value));
  return row.name;
}

}  // namespace

VARIANT_BOOL Scrivora::AutoVerbMenu() {
  return read(*MSRTB, AutoVerbMenuRow);
}
void Scrivora::let_AutoVerbMenu(VARIANT_BOOL v) {
  notify(write(*MSRTB, AutoVerbMenuRow, v));
}
OLE_COLOR Scrivora::BackColor() {
  return read(*MSRTB, BackColorRow);
}
void Scrivora::let_BackColor(OLE_COLOR v) {
  notify(write(*MSRTB, BackColorRow, v));
}
LONG Scrivora::BorderStyle() {
  return read(*MSRTB, BorderStyleRow);
}
void Scrivora::let_BorderStyle(LONG v) {
  notify(write(*MSRTB, BorderStyleRow, v));
}
LONG Scrivora::BulletIndent() {
  return read(*MSRTB, BulletIndentRow);
}
void Scrivora::let_BulletIndent(LONG v) {
  notify(write(*MSRTB, BulletIndentRow, v));
}
VARIANT_BOOL Scrivora::Enabled() {
  return read(*MSRTB, EnabledRow);
}
void Scrivora::let_Enabled(VARIANT_BOOL v) {
  notify(write(*MSRTB, EnabledRow, v));
}
ole::ComPtr<ole::IFontDisp> Scrivora::Font() {
  return read(*MSRTB, FontRow);
}
void Scrivora::set_Font(ole::IFontDisp* font) {
  notify(write(*MSRTB, FontRow, font));
}
VARIANT_BOOL Scrivora::HideSelection() {
  return read(*MSRTB, HideSelectionRow);
}
void Scrivora::let_HideSelection(VARIANT_BOOL v) {
  notify(write(*MSRTB, HideSelectionRow, v));
}
VARIANT_BOOL Scrivora::Locked() {
  return read(*MSRTB, LockedRow);
}
void Scrivora::let_Locked(VARIANT_BOOL v) {
  notify(write(*MSRTB, LockedRow, v));
}
LONG Scrivora::MaxLength() {
  return read(*MSRTB, MaxLengthRow);
}
void Scrivora::let_MaxLength(LONG v) {
  notify(write(*MSRTB, MaxLengthRow, v));
}
LONG Scrivora::MousePointer() {
  return read(*MSRTB, MousePointerRow);
}
void Scrivora::let_MousePointer(LONG v) {
  notify(write(*MSRTB, MousePointerRow, v));
}
LONG Scrivora::RightMargin() {
  return read(*MSRTB, RightMarginRow);
}
void Scrivora::let_RightMargin(LONG v) {
  notify(write(*MSRTB, RightMarginRow, v));
}
std::u16string Scrivora::Text() {
  return read(*MSRTB, TextRow);
}
void Scrivora::let_Text(std::u16string_view v) {
  notify(write(*MSRTB, TextRow, v));
}
std::u16string Scrivora::ToolTipText() {
  return read(*MSRTB, ToolTipTextRow);
}
void Scrivora::let_ToolTipText(std::u16string_view v) {
  notify(write(*MSRTB, ToolTipTextRow, v));
}

ole::Variant Scrivora::SelFormatValue(SelFormat which) {
  sel_format_name(which);  // an unknown member reads nothing
  return MSRTB->Sel(which);
}
void Scrivora::let_SelFormatValue(SelFormat which, const ole::Variant& value) {
  const auto name = sel_format_name(which);
  MSRTB->set_Sel(which, value);
  notify(name);
}

LONG Scrivora::SelLength() {
  return read(*MSRTB, SelLengthRow);
}
void Scrivora::let_SelLength(LONG v) {
  notify(write(*MSRTB, SelLengthRow, v));
}
std::u16string Scrivora::SelRTF() {
  return read(*MSRTB, SelRTFRow);
}
void Scrivora::let_SelRTF(std::u16string_view v) {
  notify(write(*MSRTB, SelRTFRow, v));
}
LONG Scrivora::SelStart() {
  return read(*MSRTB, SelStartRow);
}
void Scrivora::let_SelStart(LONG v) {
  notify(write(*MSRTB, SelStartRow, v));
}

// Element goes to the box as it came, by reference; the control does not compare it
// with SelTabCount.
ole::Variant Scrivora::SelTabs(SHORT& Element) {
  return MSRTB->SelTabs(Element);
}
void Scrivora::let_SelTabs(SHORT& Element, const ole::Variant& value) {
  MSRTB->set_SelTabs(Element, value);
  notify(SelTabsName);
}

std::u16string Scrivora::SelText() {
  return read(*MSRTB, SelTextRow);
}
void Scrivora::let_SelText(std::u16string_view v) {
  notify(write(*MSRTB, SelTextRow, v));
}
std::u16string Scrivora::TextRTF() {
  return read(*MSRTB, TextRTFRow);
}
void Scrivora::let_TextRTF(std::u16string_view v) {
  notify(write(*MSRTB, TextRTFRow, v));
}

}  // namespace scrivora
