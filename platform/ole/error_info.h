// The standard texts of the automation error numbers a control raises, for EXCEPINFO
// descriptions when the member that failed gave none.
#pragma once

#include <string_view>

#include "platform/ole/abi.h"

namespace ole {

// The text for an HRESULT (control errors by their number); empty when there is none.
SCRIVORA_OLE_API std::u16string_view standard_error_text(HRESULT code) noexcept;

}  // namespace ole
