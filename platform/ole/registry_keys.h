// What registering a server needs of a registry: keys with a default value and named
// string values, paths separated by '\' and compared ignoring case. The registry file of
// the Linux build and the system registry of Windows both offer it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole/abi.h"

namespace ole {

class SCRIVORA_OLE_API RegistryKeys {
 public:
  virtual bool has_key(std::string_view key) const = 0;
  // Creates the key and its parents as needed; name "" is the default value.
  virtual void set(std::string_view key, std::string_view name, std::string_view value) = 0;
  virtual void create_key(std::string_view key) = 0;
  // Removes the key with all keys below it; false when it did not exist.
  virtual bool delete_tree(std::string_view key) = 0;
  // The names of the keys directly below key.
  virtual std::vector<std::string> subkeys(std::string_view key) const = 0;
  // The key's values as (name, value), the default value with name "".
  virtual std::vector<std::pair<std::string, std::string>> values(std::string_view key) const = 0;

 protected:
  ~RegistryKeys() = default;
};

}  // namespace ole
