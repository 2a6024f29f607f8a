// Registry entries, as rows of (key, value name, value).
#include "interface/registration.h"

#include <vector>

#include "interface/surface.h"
#include "platform/inplace/companion.h"
#include "platform/ole/guid.h"

namespace kelvane {

namespace {

// Builds the registry rows for one library path in entries, which register_server writes in order.
// unregister_server does not walk that list: it deletes whole trees by their root keys, so a new
// root in entries needs its own delete there. Both sides take ProgId and Version from these
// constants, which keeps written and deleted keys the same.
constexpr char ProgId[] = "kelvane.Scrivora";
constexpr char Version[] = "3.0";

struct Entry {
  std::string key;
  std::string name;  // "" is the key's default value
  std::string value;
  // Set for a key whose presence alone counts: register_server creates it and writes no value, not
  // even an empty default.
  bool key_only = false;
};

std::vector<Entry> entries(const std::string& path) {
  const std::string clsid = "CLSID\\" + ole::guid_to_string(CLSID_Scrivora);
  const std::string libid = ole::guid_to_string(LIBID_kelvane);
  std::vector<Entry> rows = {
      {clsid, "", "Scrivora"},
      {clsid + "\\InprocServer32", "", path},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", "", ProgId},
      {clsid + "\\Control", "", "", true},
      {clsid + "\\MiscStatus", "", "0"},
      {clsid + "\\MiscStatus\\1", "", std::to_string(inplace::MiscStatus)},
      {clsid + "\\ToolboxBitmap32", "", path + ", 30000"},
      {clsid + "\\TypeLib", "", libid},
      {clsid + "\\Version", "", Version},
      {std::string(ProgId) + "\\CLSID", "", ole::guid_to_string(CLSID_Scrivora)},
      {"TypeLib\\" + libid + "\\" + Version, "", "kelvane"},
      {"TypeLib\\" + libid + "\\" + Version + "\\0\\" + ole::TypeLibPlatform, "", path},
  };
  const std::pair<const ole::GUID*, const char*> interfaces[] = {
      {&IID__Scrivora, "_Scrivora"},
      {&DIID___Scrivora, "__Scrivora"},
      {&IID__ScrivoraArrange, "_ScrivoraArrange"}};
  // Each interface yields two keys and three rows: its name, then a TypeLib subkey whose default
  // value and Version together lead to the TypeLib rows above.
  for (const auto& [iid, name] : interfaces) {
    const std::string key = "Interface\\" + ole::guid_to_string(*iid);
    rows.push_back({key, "", name});
    rows.push_back({key + "\\TypeLib", "", libid});
    rows.push_back({key + "\\TypeLib", "Version", Version});
  }
  return rows;
}

}  // namespace

void register_server(ole::RegistryKeys& registry, const std::string& path) {
  for (const Entry& e : entries(path)) {
    if (e.key_only)
      registry.create_key(e.key);
    else
      registry.set(e.key, e.name, e.value);
  }
}

void unregister_server(ole::RegistryKeys& registry) {
  const std::string libid = ole::guid_to_string(LIBID_kelvane);
  registry.delete_tree("CLSID\\" + ole::guid_to_string(CLSID_Scrivora));
  registry.delete_tree(ProgId);
  registry.delete_tree("Interface\\" + ole::guid_to_string(IID__Scrivora));
  registry.delete_tree("Interface\\" + ole::guid_to_string(DIID___Scrivora));
  registry.delete_tree("Interface\\" + ole::guid_to_string(IID__ScrivoraArrange));
  const std::string lib_key = "TypeLib\\" + libid;
  // Takes away only the 3.0 branch, so a library key that also holds, say, a 2.0 subkey is not
  // empty below and stays.
  registry.delete_tree(lib_key + "\\" + Version);
  // The library key goes too unless another version of it is still registered.
  if (registry.has_key(lib_key) && registry.subkeys(lib_key).empty() &&
      registry.values(lib_key).empty())
    registry.delete_tree(lib_key);
}

}  // namespace kelvane
