// Persistence of the design-time properties through the container's property bag:
// fourteen keys, written in alphabetical order straight from the box, read back through
// the control's own set operations (each notifies), the font last, with the "font-error"
// fallback that names the box's own font when the bag holds no usable font object; before
// them the arrangement pass's switches, under their own names and only when on.
#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "control/scrivora.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ui/ui.h"

namespace scrivora {
namespace {

using ole::Variant;

// A default as the bag sees it: an Integer, a Boolean, a Long or a String.
using Default = Variant (*)();

Variant BooleanTrue() {
  return Variant::from_bool(true);
}
Variant BooleanFalse() {
  return Variant::from_bool(false);
}
Variant IntegerZero() {
  return Variant::from_i2(0);
}
Variant EmptyText() {
  return Variant::from_string(u"");
}
Variant FontName() {
  return Variant::from_string(u"courier new");
}
// The system colour with index 5 (window background), as the Long the bag stores.
Variant WindowBackground() {
  return Variant::from_i4(static_cast<LONG>(0x80000005u));
}
Variant FixedSingle() {
  return Variant::from_i2(1);
}

// The conversions to the set operations' types.
VARIANT_BOOL as_boolean(const Variant& v) {  // any non-zero number is True
  return v.to_bool() != 0 ? ole::VARIANT_TRUE : ole::VARIANT_FALSE;
}
// A fraction goes to the nearest whole number, an exact half to the even one.
LONG as_long(const Variant& v) {
  return v.to_i4();
}
std::u16string as_string(const Variant& v) {
  return v.to_string();
}

// OLE_COLOR travels as a Long; a system colour keeps its high bit.
LONG color_as_long(OLE_COLOR c) {
  return std::bit_cast<LONG>(c);
}
OLE_COLOR long_as_color(LONG v) {
  return std::bit_cast<OLE_COLOR>(v);
}

struct Key {
  const char16_t* name;
  // The value written: ArrangeWordsFlag, or the box's own value in the written type.
  Variant (*take)(Scrivora&);
  Default write_default;  // null: written without a default
  Default read_default;
  void (*apply)(Scrivora&, const Variant&);
};

// Every key but "Font", alphabetically; "Font" (between Enabled and HideSelection on
// writing) is read last.
const std::array<Key, 13>& keys() {
  static const std::array<Key, 13> table{{
      {u"ArrangeWords", [](Scrivora& c) { return Variant::from_bool_raw(c.ArrangeWords()); },
       nullptr, BooleanTrue,
       [](Scrivora& c, const Variant& v) { c.let_ArrangeWords(as_boolean(v)); }},
      {u"AutoVerbMenu", [](Scrivora& c) { return Variant::from_bool_raw(c.box().AutoVerbMenu()); },
       nullptr, BooleanFalse,
       [](Scrivora& c, const Variant& v) { c.let_AutoVerbMenu(as_boolean(v)); }},
      {u"BackColor",
       [](Scrivora& c) { return Variant::from_i4(color_as_long(c.box().BackColor())); }, nullptr,
       WindowBackground,
       [](Scrivora& c, const Variant& v) { c.let_BackColor(long_as_color(as_long(v))); }},
      {u"BorderStyle", [](Scrivora& c) { return Variant::from_i4(c.box().BorderStyle()); }, nullptr,
       FixedSingle, [](Scrivora& c, const Variant& v) { c.let_BorderStyle(as_long(v)); }},
      {u"BulletIndent", [](Scrivora& c) { return Variant::from_r4(c.box().BulletIndent()); },
       nullptr, IntegerZero, [](Scrivora& c, const Variant& v) { c.let_BulletIndent(as_long(v)); }},
      {u"Enabled", [](Scrivora& c) { return Variant::from_bool_raw(c.box().Enabled()); }, nullptr,
       BooleanTrue, [](Scrivora& c, const Variant& v) { c.let_Enabled(as_boolean(v)); }},
      {u"HideSelection",
       [](Scrivora& c) { return Variant::from_bool_raw(c.box().HideSelection()); }, nullptr,
       BooleanTrue, [](Scrivora& c, const Variant& v) { c.let_HideSelection(as_boolean(v)); }},
      {u"Locked", [](Scrivora& c) { return Variant::from_bool_raw(c.box().Locked()); }, nullptr,
       BooleanFalse, [](Scrivora& c, const Variant& v) { c.let_Locked(as_boolean(v)); }},
      {u"MaxLength", [](Scrivora& c) { return Variant::from_i4(c.box().MaxLength()); }, nullptr,
       IntegerZero, [](Scrivora& c, const Variant& v) { c.let_MaxLength(as_long(v)); }},
      {u"MousePointer", [](Scrivora& c) { return Variant::from_i4(c.box().MousePointer()); },
       IntegerZero, IntegerZero,
       [](Scrivora& c, const Variant& v) { c.let_MousePointer(as_long(v)); }},
      {u"RightMargin", [](Scrivora& c) { return Variant::from_r4(c.box().RightMargin()); }, nullptr,
       IntegerZero, [](Scrivora& c, const Variant& v) { c.let_RightMargin(as_long(v)); }},
      {u"Text", [](Scrivora& c) { return Variant::from_string(c.box().Text()); }, nullptr,
       EmptyText, [](Scrivora& c, const Variant& v) { c.let_Text(as_string(v)); }},
      {u"ToolTipText", [](Scrivora& c) { return Variant::from_string(c.box().ToolTipText()); },
       nullptr, EmptyText, [](Scrivora& c, const Variant& v) { c.let_ToolTipText(as_string(v)); }},
  }};
  return table;
}

constexpr const char16_t* FontKey = u"Font";
constexpr std::size_t FontWritePosition = 6;  // after "Enabled"

// The bag's read(key, default): an absent key (E_INVALIDARG, as the standard bag answers)
// gives the default; any other failure is the bag's error.
Variant read_key(ole::IPropertyBag& bag, const char16_t* key, Default fallback) {
  Variant value;
  const ole::HRESULT h = bag.Read(key, value.put(), nullptr);
  if (h == ole::E_INVALIDARG) return fallback();
  ole::check(h);
  return value;
}

// The bag's write(key, value, default): the standard bag has no default argument, so a
// value equal to its default (compared in the value's own type) is simply not written.
void write_key(ole::IPropertyBag& bag, const char16_t* key, Variant value, Default write_default) {
  if (write_default && value == write_default().changed_to(value.vt())) return;
  ole::check(bag.Write(key, value.get()));
}

// The bag's read(key) for a key that may be absent: nothing when it is.
std::optional<Variant> read_optional(ole::IPropertyBag& bag, std::u16string_view key) {
  const std::u16string name(key);
  Variant value;
  const ole::HRESULT h = bag.Read(name.c_str(), value.put(), nullptr);
  if (h == ole::E_INVALIDARG) return std::nullopt;
  ole::check(h);
  return value;
}

// The switches of the arrangement pass come before "ArrangeWords" alphabetically and are
// stored only when True, so a form saved with them off is the form saved before they
// existed, and such a form loads as it always did: no entry, no set, no notification.
std::vector<ArrangeSwitch> switches_by_name() {
  std::vector<ArrangeSwitch> order(std::begin(ArrangeSwitches), std::end(ArrangeSwitches));
  std::sort(order.begin(), order.end(), [](ArrangeSwitch a, ArrangeSwitch b) {
    return arrange_switch_name(a) < arrange_switch_name(b);
  });
  return order;
}

void write_switches(Scrivora& control, ole::IPropertyBag& bag) {
  for (const ArrangeSwitch which : switches_by_name()) {
    const std::u16string name(arrange_switch_name(which));
    write_key(bag, name.c_str(), Variant::from_bool_raw(control.ArrangeSwitchValue(which)),
              BooleanFalse);
  }
}

void read_switches(Scrivora& control, ole::IPropertyBag& bag) {
  for (const ArrangeSwitch which : switches_by_name()) {
    if (const auto value = read_optional(bag, arrange_switch_name(which)))
      control.let_ArrangeSwitchValue(which, as_boolean(*value));
    else if (control.ArrangeSwitchValue(which) != 0)
      control.let_ArrangeSwitchValue(which, ole::VARIANT_FALSE);
  }
}

void write_font(Scrivora& control, ole::IPropertyBag& bag) {
  const ole::ComPtr<ole::IFontDisp> font = control.box().Font();
  write_key(bag, FontKey, Variant::from_dispatch(font.get()), nullptr);
}

// Step two of reading the font: the value must be an object offering the standard font
// interface, applied by reference.
void apply_font_object(Scrivora& control, const Variant& value) {
  const ole::ComPtr<ole::IDispatch> object = value.to_dispatch();
  auto font = object.query<ole::IFontDisp>(ole::IID_IFontDisp);
  if (!font) throw ole::ComError(ole::DISP_E_TYPEMISMATCH, u"The Font entry is not a font");
  control.set_Font(font.get());
}

// An object stands for its default value, as in any by-value assignment (a font object
// for its Name).
Variant default_value(const Variant& value) {
  if (value.vt() != ole::VT_DISPATCH) return value;
  ole::IDispatch* object = value.raw().pdispVal;
  if (!object) throw ole::ComError(ole::CTL_E_INVALIDUSEOFNULL, u"The Font entry is Nothing");
  ole::DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  ole::check(object->Invoke(ole::DISPID_VALUE, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT,
                            ole::DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr));
  return result;
}

// The fallback: the value read names the box's own font; size and style stay.
void name_current_font(Scrivora& control, const Variant& value) {
  const ole::Bstr name(default_value(value).to_string());
  const ole::ComPtr<ole::IFontDisp> font = control.Font();
  if (!font) throw ole::ComError(ole::E_POINTER, u"The box has no font object");
  if (auto ifont = font.query<ole::IFont>(ole::IID_IFont)) {
    ole::check(ifont->put_Name(name.get()));
    return;
  }
  Variant arg = Variant::from_string(name.view());
  ole::DISPID named = ole::DISPID_PROPERTYPUT;
  ole::DISPPARAMS params{arg.get(), &named, 1, 1};
  ole::check(font->Invoke(ole::DISPID_FONT_NAME, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT,
                          ole::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
}

}  // namespace

void Scrivora::WriteProperties(ole::IPropertyBag& bag) {
  write_switches(*this, bag);
  const auto& table = keys();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i == FontWritePosition) write_font(*this, bag);
    const Key& key = table[i];
    write_key(bag, key.name, key.take(*this), key.write_default);
  }
}

void Scrivora::ReadProperties(ole::IPropertyBag& bag) {
  // A key that cannot be converted or applied ends the load there, with its error.
  read_switches(*this, bag);
  for (const Key& key : keys()) key.apply(*this, read_key(bag, key.name, key.read_default));

  try {
    apply_font_object(*this, read_key(bag, FontKey, FontName));
    return;
  } catch (const std::exception&) {
    // Whatever went wrong with the font entry, the fallback below names the box's font.
  }
  ui::MessageBox(u"font-error");
  name_current_font(*this, read_key(bag, FontKey, FontName));
}

}  // namespace scrivora
