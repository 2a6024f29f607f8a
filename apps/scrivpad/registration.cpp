// Looking the class up the way the class loader does, and self-registration.
#include "apps/scrivpad/registration.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/registry.h"

namespace scrivpad {

// Finds the control's library through the merged registry and registers it when needed. The lookup
// goes from the ProgID to its CLSID and on to the InprocServer32 path; a missing link, a file that
// is gone or a ComError all give an empty result. ensure_registered keeps a registration that
// already names the chosen library, and otherwise loads that library, runs its DllRegisterServer
// and repeats the lookup, so the path it returns is the one the registry holds.
std::optional<std::string> registered_server() {
  try {
    const ole::Registry registry = ole::Registry::load_merged();
    const auto clsid = registry.get("kelvane.Scrivora\\CLSID");
    if (!clsid) return std::nullopt;
    const auto path = registry.get("CLSID\\" + *clsid + "\\InprocServer32");
    if (!path || !std::filesystem::exists(*path)) return std::nullopt;
    return path;
  } catch (const ole::ComError&) {
    return std::nullopt;
  }
}

namespace {

// The library installed beside the program (SCRIVPAD_INSTALLED_OCX, relative to the
// program's folder), when the program runs from an installed prefix.
std::string library_of_this_program(const std::string& built) {
  // Failures go into the error code, so an unreadable link or an absent installed file falls back
  // to `built` instead of throwing.
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return built;
  const std::filesystem::path installed =
      (self.parent_path() / SCRIVPAD_INSTALLED_OCX).lexically_normal();
  return std::filesystem::exists(installed, failed) ? installed.string() : built;
}

}  // namespace

std::string ensure_registered(const std::string& ocx_path) {
  const std::string absolute =
      std::filesystem::absolute(library_of_this_program(ocx_path)).string();
  if (auto existing = registered_server()) {
    std::error_code failed;
    // This compares the files themselves, so a symlink or another spelling of the path counts as
    // the same library. An error gives false, and registration goes ahead.
    if (std::filesystem::equivalent(*existing, absolute, failed)) return *existing;
  }
  // RTLD_NOW resolves the functions at load time, so an unresolved one is reported here and not in
  // the middle of registration.
  void* library = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Read once and kept, because dlerror clears the message it returns.
    const char* why = dlerror();
    throw ole::ComError(ole::CO_E_DLLNOTFOUND, ole::from_utf8(std::string("cannot load ") +
                                                              absolute + ": " + (why ? why : "")));
  }
  auto register_server = reinterpret_cast<ole::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
  const ole::HRESULT result = register_server ? register_server() : ole::CO_E_ERRORINDLL;
  dlclose(library);
  if (ole::FAILED(result))
    throw ole::ComError(result, u"DllRegisterServer failed for " + ole::from_utf8(absolute));
  // A success code is not enough: the entry must be readable and its file must exist.
  if (auto registered = registered_server()) return *registered;
  throw ole::ComError(ole::REGDB_E_CLASSNOTREG, u"kelvane.Scrivora is still not registered");
}

}  // namespace scrivpad
