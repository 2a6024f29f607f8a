// Fuzzes VariantChangeTypeEx: the input is a target type, a locale choice and text (or the
// raw bytes of a number). Every conversion must either fail cleanly or give a value whose
// text converts back to the same type.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ole/variant.h"

using namespace ole;

namespace {

constexpr VARTYPE Targets[] = {VT_EMPTY, VT_NULL, VT_I2,   VT_I4,      VT_R4,  VT_R8,
                               VT_CY,    VT_DATE, VT_BSTR, VT_BOOL,    VT_UI1, VT_ERROR,
                               VT_I8,    VT_UI4,  VT_I1,   VT_DISPATCH};
constexpr LCID Locales[] = {LCID_ENGLISH_US, LOCALE_USER_DEFAULT, 1031, 1036};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  VARTYPE target = Targets[data[0] % std::size(Targets)];
  LCID lcid = Locales[data[1] % std::size(Locales)];
  const std::uint8_t mode = data[2];
  data += 3;
  size -= 3;

  Variant source;
  if (mode % 3 == 0 && size >= 8) {
    double d;
    std::memcpy(&d, data, sizeof d);
    source = Variant::from_r8(d);
  } else if (mode % 3 == 1 && size >= 8) {
    CY c;
    std::memcpy(&c.int64, data, sizeof c.int64);
    source = Variant::from_cy(c);
  } else {
    source = Variant::from_string(
        std::u16string_view(reinterpret_cast<const char16_t*>(data), size / 2));
  }

  Variant out;
  if (VariantChangeTypeEx(out.get(), source.get(), lcid, 0, target) != S_OK) return 0;
  // Infinities and NaN have text ("Infinity", "NaN") but no automation text reads as them.
  if ((target == VT_R8 || target == VT_DATE) && !std::isfinite(out.raw().dblVal)) return 0;
  if (target == VT_R4 && !std::isfinite(out.raw().fltVal)) return 0;
  Variant text;
  if (VariantChangeTypeEx(text.get(), out.get(), lcid, 0, VT_BSTR) == S_OK) {
    Variant back;
    // Text written by the conversion must read back (Null, errors and objects have none).
    if (target != VT_EMPTY && target != VT_BSTR &&
        VariantChangeTypeEx(back.get(), text.get(), lcid, 0, target) != S_OK)
      __builtin_trap();
  }
  return 0;
}
