// The editor's registration of kelvane.ocx: on first run, when the registered file is gone,
// or when the registry names another file than the editor's own library, it calls that
// library's DllRegisterServer, which writes the class, its ProgID and its type library
// into the per-user registry (or SCRIVORA_REGISTRY). The editor's view reaches into the
// control, so it needs the library built with it, not one left behind by another build.
#pragma once

#include <optional>
#include <string>

namespace scrivpad {

// The file registered for kelvane.Scrivora, when the registry names one that exists.
std::optional<std::string> registered_server();

// Registers `ocx_path` unless it is the registered server already (for this user or for
// all users). An installed editor uses the library installed with it instead of the one
// it was built with. Returns the registered file; throws ole::ComError when registration
// fails.
std::string ensure_registered(const std::string& ocx_path);

}  // namespace scrivpad
