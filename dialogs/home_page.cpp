// The home-page setting and the call that opens it, with the folder of our own library
// file as the opener's working folder.
#include "dialogs/home_page.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/ole/registry.h"
#include "platform/ui/ui.h"

#ifndef SCRIVORA_HOME_PAGE_DEFAULT
#define SCRIVORA_HOME_PAGE_DEFAULT "https://scrivora.example/"
#endif

namespace scrivora {
namespace {

thread_local AddressOpener installed_opener;

}  // namespace

namespace {

// The value "HomePage" of the class's own registry key, found through its ProgID.
std::optional<std::string> registered_home_page() {
  try {
    const ole::Registry registry = ole::Registry::load_merged();
    const std::optional<std::string> clsid = registry.get("kelvane.Scrivora\\CLSID");
    if (!clsid) return std::nullopt;
    std::string address = registry.get("CLSID\\" + *clsid, "HomePage").value_or(std::string());
    if (address.empty()) return std::nullopt;
    return address;
  } catch (...) {
    return std::nullopt;  // no readable registry: the other settings apply
  }
}

}  // namespace

std::string home_page_address() {
  const char* configured = std::getenv("SCRIVORA_HOME_PAGE");
  if (configured && *configured) return configured;
  if (std::optional<std::string> registered = registered_home_page()) return *registered;
  return SCRIVORA_HOME_PAGE_DEFAULT;
}

std::string library_folder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&library_folder), &info) == 0 || !info.dli_fname) return {};
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
  return (error ? std::filesystem::path(info.dli_fname) : file).parent_path().string();
}

void set_address_opener(AddressOpener opener) {
  installed_opener = std::move(opener);
}

bool open_home_page() {
  const std::string address = home_page_address();
  const std::string folder = library_folder();
  if (installed_opener) return installed_opener(address, folder);
  return ui::open_address(address, folder);
}

}  // namespace scrivora
