// The server's view of the registry over our registry file.
#include "platform/ole/server_registry.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/ole/com_error.h"
#include "platform/ole/registry.h"

namespace ole {

// Connects a server to the registry file: changes go through Registry::update on the per-user file
// whatever the scope, and lookups load and merge both files anew on each call. The library's own
// path comes from the dynamic loader.
void update_registration(RegistrationScope, const std::function<void(RegistryKeys&)>& change) {
  Registry::update(Registry::default_path(), [&](Registry& r) { change(r); });
}

std::optional<std::string> registered_value(std::string_view key, std::string_view name) {
  try {
    return Registry::load_merged().get(key, name);
  } catch (...) {
    return std::nullopt;  // no readable registry
  }
}

std::string module_path(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname)
    throw ComError(E_UNEXPECTED, u"Cannot find the library file's path.");
  // The loader may report a relative name, which is completed from the current working folder.
  return std::filesystem::absolute(info.dli_fname).lexically_normal().string();
}

}  // namespace ole
