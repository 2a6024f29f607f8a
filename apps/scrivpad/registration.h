// The editor's registration of kelvane.ocx: on first run (or when the registered file is
// gone) it calls the built library's DllRegisterServer, which writes the class, its
// ProgID and its type library into the per-user registry (or SCRIVORA_REGISTRY).
#pragma once

#include <optional>
#include <string>

namespace scrivpad {

// The file registered for kelvane.Scrivora, when the registry names one that exists.
std::optional<std::string> registered_server();

// Registers `ocx_path` unless a registered server exists already. Returns the registered
// file; throws ole::ComError when registration fails.
std::string ensure_registered(const std::string& ocx_path);

}  // namespace scrivpad
