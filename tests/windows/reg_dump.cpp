// Writes a registry tree of classes as lines of text, for comparing the registry before and
// after a registration:
//   reg_dump machine|user FILE
// dumps HKEY_LOCAL_MACHINE\Software\Classes or HKEY_CURRENT_USER\Software\Classes, one line
// per value, KEY<TAB>NAME<TAB>VALUE (NAME "@" for the key's default value), and KEY alone for
// a key without values. KEY is the path below the root; string values are written as they
// stand (UTF-8), others as "type N:" and their bytes in hexadecimal.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* s, size_t n) {
  if (n == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}

std::string value_text(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const auto* s = reinterpret_cast<const wchar_t*>(data.data());
    size_t n = size / sizeof(wchar_t);
    while (n > 0 && s[n - 1] == L'\0') --n;
    return utf8(s, n);
  }
  std::string out = "type " + std::to_string(type) + ":";
  char byte[4];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    out += byte;
  }
  return out;
}

void dump(HKEY key, const std::wstring& path, FILE* out) {
  DWORD subkeys = 0, values = 0, max_name = 0, max_value_name = 0, max_data = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &max_name, nullptr, &values,
                       &max_value_name, &max_data, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  const std::string key_text = utf8(path.data(), path.size());
  if (values == 0 && !path.empty()) std::fprintf(out, "%s\n", key_text.c_str());
  std::vector<wchar_t> name(max_value_name + 2);
  std::vector<BYTE> data(max_data + 2);
  for (DWORD i = 0; i < values; ++i) {
    DWORD name_len = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()),
          type = 0;
    if (RegEnumValueW(key, i, name.data(), &name_len, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
      continue;
    const std::string n = name_len ? utf8(name.data(), name_len) : "@";
    std::fprintf(out, "%s\t%s\t%s\n", key_text.c_str(), n.c_str(),
                 value_text(type, data, size).c_str());
  }
  std::vector<wchar_t> sub(max_name + 2);
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD len = static_cast<DWORD>(sub.size());
    if (RegEnumKeyExW(key, i, sub.data(), &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      continue;
    HKEY child = nullptr;
    const std::wstring child_name(sub.data(), len);
    if (RegOpenKeyExW(key, child_name.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    dump(child, path.empty() ? child_name : path + L"\\" + child_name, out);
    RegCloseKey(child);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc == 3 ? argv[1] : "";
  if (which != "machine" && which != "user") {
    std::fprintf(stderr, "usage: reg_dump machine|user FILE\n");
    return 2;
  }
  HKEY root = nullptr;
  const LSTATUS opened = RegOpenKeyExW(which == "machine" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                       L"Software\\Classes", 0, KEY_READ, &root);
  // A user who has registered nothing yet may have no classes key at all: an empty tree.
  if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) {
    std::fprintf(stderr, "reg_dump: cannot open the %s classes (%ld)\n", which.c_str(),
                 static_cast<long>(opened));
    return 1;
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "reg_dump: cannot write %s\n", argv[2]);
    return 1;
  }
  if (root) {
    dump(root, L"", out);
    RegCloseKey(root);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
