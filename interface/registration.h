// The registry entries of the control: its class, ProgID, toolbox bitmap, both interfaces
// and its type library. Unregistering removes exactly what registering wrote.
#pragma once

#include <string>

#include "platform/ole/registry_keys.h"
#include "platform/ole/server_registry.h"

namespace kelvane {

// `path`: the absolute path of kelvane.ocx.
void register_server(ole::RegistryKeys& registry, const std::string& path);
void unregister_server(ole::RegistryKeys& registry);

// What DllRegisterServer and DllUnregisterServer (and, on Windows, DllInstall for one user)
// do in the registry of `scope`: S_OK, or SELFREG_E_CLASS when it could not be written.
enum class Registration { Register, Unregister };
ole::HRESULT update_server(ole::RegistrationScope scope, Registration what) noexcept;

}  // namespace kelvane
