// VariantChangeType / VariantChangeTypeEx: the automation coercion rules.
#include "platform/ole/variant.h"

namespace ole {
namespace detail {
HRESULT variant_by_value(const VARIANT* src, VARIANT* out) noexcept;
}

extern "C" {

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT value;
  HRESULT h = detail::variant_by_value(src, &value);
  if (FAILED(h)) return h;
  if (value.vt != vt) return DISP_E_TYPEMISMATCH;
  return VariantCopy(dest, &value);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

}  // extern "C"
}  // namespace ole
