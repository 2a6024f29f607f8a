// The home-page setting and the call that opens it, with the folder of our own library
// file as the opener's working folder.
#include "dialogs/home_page.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/ole/per_thread.h"
#include "platform/ole/server_registry.h"
#include "platform/ui/ui.h"

#ifndef SCRIVORA_HOME_PAGE_DEFAULT
#define SCRIVORA_HOME_PAGE_DEFAULT "https://scrivora.example/"
#endif

namespace scrivora {
namespace {

AddressOpener& installed_opener() {
  return ole::per_thread<AddressOpener>([] { return new AddressOpener(); });
}

}  // namespace

namespace {

// The value "HomePage" of the class's own registry key, found through its ProgID.
std::optional<std::string> registered_home_page() {
  // No readable registry gives nothing: the other settings apply.
  const std::optional<std::string> clsid = ole::registered_value("kelvane.Scrivora\\CLSID");
  if (!clsid) return std::nullopt;
  std::string address =
      ole::registered_value("CLSID\\" + *clsid, "HomePage").value_or(std::string());
  if (address.empty()) return std::nullopt;
  return address;
}

}  // namespace

std::string home_page_address() {
  const char* configured = std::getenv("SCRIVORA_HOME_PAGE");
  if (configured && *configured) return configured;
  if (std::optional<std::string> registered = registered_home_page()) return *registered;
  return SCRIVORA_HOME_PAGE_DEFAULT;
}

std::string library_folder() {
  std::string path;
  try {
    path = ole::module_path(reinterpret_cast<const void*>(&library_folder));
  } catch (...) {
    return {};
  }
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  return (error ? std::filesystem::path(path) : file).parent_path().string();
}

void set_address_opener(AddressOpener opener) {
  installed_opener() = std::move(opener);
}

bool open_home_page() {
  const std::string address = home_page_address();
  const std::string folder = library_folder();
  if (installed_opener()) return installed_opener()(address, folder);
  return ui::open_address(address, folder);
}

}  // namespace scrivora
