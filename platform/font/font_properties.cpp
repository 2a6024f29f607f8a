// The font object's property table.
#include "platform/font/font_properties.h"

#include <array>

#include "platform/font/font_object.h"

namespace font {

using namespace ole;

namespace {

constexpr char16_t ascii_lower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c + 32 : c;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool truth(const Variant& v) {
  return v.raw().boolVal != VARIANT_FALSE;
}

const std::array<FontProperty, 8> kProperties{{
    {DISPID_FONT_NAME, u"Name", VT_BSTR,
     [](const FontObject& f) { return Variant::from_string(f.desc().name); },
     [](FontObject& f, const Variant& v) { f.set_name(v.to_string()); }},
    {DISPID_FONT_SIZE, u"Size", VT_CY,
     [](const FontObject& f) { return Variant::from_cy(f.desc().size); },
     [](FontObject& f, const Variant& v) { f.set_size(v.raw().cyVal); }},
    {DISPID_FONT_BOLD, u"Bold", VT_BOOL,
     [](const FontObject& f) { return Variant::from_bool(f.desc().bold); },
     [](FontObject& f, const Variant& v) { f.set_bold(truth(v)); }},
    {DISPID_FONT_ITALIC, u"Italic", VT_BOOL,
     [](const FontObject& f) { return Variant::from_bool(f.desc().italic); },
     [](FontObject& f, const Variant& v) { f.set_italic(truth(v)); }},
    {DISPID_FONT_UNDER, u"Underline", VT_BOOL,
     [](const FontObject& f) { return Variant::from_bool(f.desc().underline); },
     [](FontObject& f, const Variant& v) { f.set_underline(truth(v)); }},
    {DISPID_FONT_STRIKE, u"Strikethrough", VT_BOOL,
     [](const FontObject& f) { return Variant::from_bool(f.desc().strikethrough); },
     [](FontObject& f, const Variant& v) { f.set_strikethrough(truth(v)); }},
    {DISPID_FONT_WEIGHT, u"Weight", VT_I2,
     [](const FontObject& f) { return Variant::from_i2(f.desc().weight); },
     [](FontObject& f, const Variant& v) { f.set_weight(v.raw().iVal); }},
    {DISPID_FONT_CHARSET, u"Charset", VT_I2,
     [](const FontObject& f) { return Variant::from_i2(f.desc().charset); },
     [](FontObject& f, const Variant& v) { f.set_charset(v.raw().iVal); }},
}};

}  // namespace

std::span<const FontProperty> font_properties() {
  return kProperties;
}

const FontProperty* find_font_property(DISPID dispid) {
  for (const FontProperty& p : kProperties)
    if (p.dispid == dispid) return &p;
  return nullptr;
}

const FontProperty* find_font_property(std::u16string_view name) {
  for (const FontProperty& p : kProperties)
    if (same_name(p.name, name)) return &p;
  return nullptr;
}

}  // namespace font
