// The registry: a text file of keys and string values, keyed like the platform's
// (CLSID\{...}\InprocServer32, kelvane.Scrivora\CLSID, TypeLib\{...}\3.0\0\linux64,
// Interface\{...}). Key paths are separated by '\' and compared ignoring ASCII case, as
// the platform does; every key has a default value (name "") and named values.
//
// File format, UTF-8, one item a line:
//   # comment           lines starting with '#', and blank lines, are ignored
//   [CLSID\{...}]       starts a key; the value lines below belong to it
//   @=value             the key's default value
//   name=value          a named value
// In key paths, names and values, '%', '=', '[', ']', '@' and control characters are
// written as %XX (two hex digits of the byte); nothing else is escaped or trimmed, so a
// value keeps its spaces. A key without values is written as its bracket line alone.
//
// The file path is SCRIVORA_REGISTRY when set, else $XDG_CONFIG_HOME/scrivora/registry.txt,
// else ~/.config/scrivora/registry.txt. Lookups read that per-user file over the system
// file (SCRIVORA_SYSTEM_REGISTRY when set, else /etc/scrivora/registry.txt), as the platform
// merges a user's classes over the machine's: a key the user's file gives values takes
// them from there, every other key comes from the system file. Saving writes a temporary file beside it and
// renames it over the old one (through a symbolic link, keeping permissions) while holding
// an exclusive flock on "<file>.lock", so readers never see half a file and concurrent
// writers through update() lose nothing.
// A damaged file is reported (ComError REGDB_E_READREGDB naming the path and line) and is
// never overwritten by update().
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/registry_keys.h"

namespace ole {

class SCRIVORA_OLE_API Registry final : public RegistryKeys {
 public:
  Registry() = default;

  static std::filesystem::path default_path();
  // A missing file is an empty registry; a damaged one throws ComError(REGDB_E_READREGDB).
  static Registry load(const std::filesystem::path& path);
  static Registry load_default() { return load(default_path()); }
  static std::filesystem::path system_path();
  // The system registry with the per-user one over it, for lookups (never saved back).
  static Registry load_merged();
  static Registry parse(std::string_view text, const std::filesystem::path& origin = {});
  // Read-modify-write under the lock: loads the current file, runs change, saves.
  static void update(const std::filesystem::path& path,
                     const std::function<void(Registry&)>& change);

  // Writes the whole registry to path() (or to target) under the lock; throws
  // ComError(REGDB_E_WRITEREGDB) on failure, leaving the old file as it was.
  void save() const;
  void save_to(const std::filesystem::path& target) const;
  std::string serialize() const;
  const std::filesystem::path& path() const noexcept { return path_; }

  bool has_key(std::string_view key) const override;
  // name "" is the default value.
  std::optional<std::string> get(std::string_view key, std::string_view name = {}) const;
  // Creates the key and its parents as needed.
  void set(std::string_view key, std::string_view name, std::string_view value) override;
  void create_key(std::string_view key) override;
  bool delete_value(std::string_view key, std::string_view name);
  // Removes the key with all keys below it; false when it did not exist.
  bool delete_tree(std::string_view key) override;
  // The names of the keys directly below key.
  std::vector<std::string> subkeys(std::string_view key) const override;
  // The key's values as (name, value), the default value with name "".
  std::vector<std::pair<std::string, std::string>> values(std::string_view key) const override;

 private:
  struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  struct Key {
    std::string path;  // as first written
    std::map<std::string, std::string, CaseLess> values;
  };

  Key& make_key(std::string_view key);

  std::filesystem::path path_;
  std::map<std::string, Key, CaseLess> keys_;
};

}  // namespace ole
