// The registry as an in-process server sees it: where it registers itself, where it
// reads its own settings, and the path of its library file. On Linux that is our registry
// file (the per-user one over the system's); on Windows the system registry, where
// HKEY_CLASSES_ROOT already shows the user's classes over the machine's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"
#include "platform/ole/registry_keys.h"

namespace ole {

// The platform key under a type library's version and locale, where loaders find its file.
#if defined(_WIN32)
inline constexpr char TypeLibPlatform[] = "win64";
#else
inline constexpr char TypeLibPlatform[] = "linux64";
#endif

// Machine: every user of the computer (HKEY_CLASSES_ROOT); User: the current user only
// (HKEY_CURRENT_USER\Software\Classes). The Linux build has one registry a server writes,
// the per-user file of Registry::default_path(), for both.
enum class RegistrationScope { Machine, User };

// Runs `change` on the registry of `scope`; throws ComError (REGDB_E_WRITEREGDB ...) when
// the registry cannot be read or written.
SCRIVORA_OLE_API void update_registration(RegistrationScope scope,
                                          const std::function<void(RegistryKeys&)>& change);

// A value as lookups see it (the user's over the machine's); nothing when the key or the
// value is missing or the registry cannot be read.
SCRIVORA_OLE_API std::optional<std::string> registered_value(std::string_view key,
                                                             std::string_view name = {});

// The absolute path (UTF-8) of the library file or program holding `address`; throws
// ComError(E_UNEXPECTED) when the system cannot say.
SCRIVORA_OLE_API std::string module_path(const void* address);

}  // namespace ole
