// Writes the registry entries that registering kelvane.ocx from PATH makes, as the shared
// registration code (the one every build registers with) gives them, in reg_dump's form:
//   registration_list PATH FILE
// scripts/test-windows compares them with what regsvr32 leaves in the system's registry.
#include <fstream>
#include <iostream>
#include <map>

#include "interface/registration.h"
#include "platform/ole/registry_keys.h"

namespace {

// Keys as registering creates them, parents included, as the system registry does.
class RecordedKeys final : public ole::RegistryKeys {
 public:
  bool has_key(std::string_view key) const override { return keys_.count(fold(key)) != 0; }
  // Creates the key and any absent parents first. Setting the same name again replaces the value;
  // unlike keys, value names are compared with case, and an empty name is written out as "@".
  void set(std::string_view key, std::string_view name, std::string_view value) override {
    make(key).values[std::string(name)] = std::string(value);
  }
  void create_key(std::string_view key) override { make(key); }
  // Removes the key and all below it, and returns false if nothing matched. The added backslash
  // spares siblings: deleting a\b takes a\b\c but leaves a\bc.
  bool delete_tree(std::string_view key) override {
    const std::string k = fold(key);
    bool found = false;
    for (auto it = keys_.begin(); it != keys_.end();)
      if (it->first == k || it->first.rfind(k + "\\", 0) == 0)
        it = keys_.erase(it), found = true;
      else
        ++it;
    return found;
  }
  // Gives direct children only: for a, the key a\b yields b, while a\b\c is passed over for its
  // further backslash. Folding keeps the length, so the prefix size also cuts the unfolded path
  // correctly.
  std::vector<std::string> subkeys(std::string_view key) const override {
    std::vector<std::string> out;
    const std::string prefix = fold(key) + "\\";
    for (const auto& [k, entry] : keys_)
      if (k.rfind(prefix, 0) == 0 && k.find('\\', prefix.size()) == std::string::npos)
        out.push_back(entry.path.substr(prefix.size()));
    return out;
  }
  std::vector<std::pair<std::string, std::string>> values(std::string_view key) const override {
    const auto it = keys_.find(fold(key));
    if (it == keys_.end()) return {};
    return {it->second.values.begin(), it->second.values.end()};
  }

  // Lines come out in the order of the folded keys, not in the order of creation.
  void write(std::ostream& out) const {
    for (const auto& [k, entry] : keys_) {
      if (entry.values.empty()) out << entry.path << '\n';
      for (const auto& [name, value] : entry.values)
        out << entry.path << '\t' << (name.empty() ? "@" : name) << '\t' << value << '\n';
    }
  }

 private:
  struct Entry {
    std::string path;  // as first written
    std::map<std::string, std::string> values;
  };
  // Lowers ASCII letters only; other bytes, such as those of UTF-8 sequences, stay as they are.
  static std::string fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // For A\B\C this adds A, then A\B, then the key itself. try_emplace leaves an existing entry
  // alone, so its values and first spelling survive.
  Entry& make(std::string_view key) {
    for (size_t at = key.find('\\'); at != std::string_view::npos; at = key.find('\\', at + 1))
      keys_.try_emplace(fold(key.substr(0, at)), Entry{std::string(key.substr(0, at)), {}});
    return keys_.try_emplace(fold(key), Entry{std::string(key), {}}).first->second;
  }

  std::map<std::string, Entry> keys_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: registration_list PATH FILE\n";
    return 2;
  }
  RecordedKeys keys;
  kelvane::register_server(keys, argv[1]);
  std::ofstream out(argv[2], std::ios::binary);
  keys.write(out);
  // Closing flushes the buffer, so the test below also catches a late write error as well as a
  // failed open.
  out.close();
  if (!out) {
    std::cerr << "registration_list: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
