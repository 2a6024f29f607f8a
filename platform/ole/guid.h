// GUIDs as text: the registry form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (upper-case
// hex when printed, either case when parsed), and the two documented exports built on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace ole {

SCRIVORA_OLE_API std::string guid_to_string(const GUID& g);
SCRIVORA_OLE_API std::u16string guid_to_u16string(const GUID& g);
// Exactly the braced form; nullopt for anything else.
SCRIVORA_OLE_API std::optional<GUID> parse_guid(std::string_view text);
SCRIVORA_OLE_API std::optional<GUID> parse_guid(std::u16string_view text);

extern "C" {
// Writes the braced form and its NUL into buf; returns the characters written including
// the NUL (39), or 0 when max is too small.
SCRIVORA_OLE_API INT StringFromGUID2(const GUID& g, LPOLESTR buf, INT max);
// Parses the braced form; CO_E_CLASSSTRING when it is not one.
SCRIVORA_OLE_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
}

}  // namespace ole
