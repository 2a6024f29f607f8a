// The server's view of the registry over the system registry.
#include <memory>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/server_registry.h"
#include "platform/ole/trace.h"
#include "platform/windows/win32.h"

namespace ole {
namespace {

std::wstring wide_text(std::string_view utf8) {
  const std::u16string s = from_utf8(utf8);
  return std::wstring(win32::wide(s.c_str()), s.size());
}

std::string utf8_text(const wchar_t* s, std::size_t n) {
  return to_utf8(win32::narrow16(s, n));
}

[[noreturn]] void fail(LSTATUS status, std::string_view what, std::string_view key) {
  throw ComError(REGDB_E_WRITEREGDB, from_utf8(std::string(what) + " " + std::string(key) +
                                               ": system error " + std::to_string(status)));
}

struct KeyCloser {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The keys below one root: HKEY_CLASSES_ROOT, or HKEY_CURRENT_USER\Software\Classes.
class SystemRegistry final : public RegistryKeys {
 public:
  explicit SystemRegistry(RegistrationScope scope) {
    if (scope == RegistrationScope::Machine) {
      root_ = HKEY_CLASSES_ROOT;
      return;
    }
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) fail(status, "open", "HKEY_CURRENT_USER\\Software\\Classes");
    own_.reset(key);
    root_ = key;
  }

  bool has_key(std::string_view key) const override { return open(key, KEY_READ) != nullptr; }

  void set(std::string_view key, std::string_view name, std::string_view value) override {
    Key k = create(key);
    const std::wstring n = wide_text(name), v = wide_text(value);
    const LSTATUS status = RegSetValueExW(k.get(), n.empty() ? nullptr : n.c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(v.c_str()),
                                          static_cast<::DWORD>((v.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) fail(status, "write", key);
    trace(TraceChannel::Registry,
          [&] { return "set " + std::string(key) + " " + std::string(name); });
  }

  void create_key(std::string_view key) override { create(key); }

  bool delete_tree(std::string_view key) override {
    if (!has_key(key)) return false;
    const std::wstring k = wide_text(key);
    const LSTATUS status = RegDeleteTreeW(root_, k.c_str());
    if (status == ERROR_SUCCESS) {
      // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
      RegDeleteKeyW(root_, k.c_str());
    } else if (status != ERROR_FILE_NOT_FOUND) {
      fail(status, "delete", key);
    }
    trace(TraceChannel::Registry, [&] { return "deleted " + std::string(key); });
    return true;
  }

  std::vector<std::string> subkeys(std::string_view key) const override {
    std::vector<std::string> out;
    Key k = open(key, KEY_READ);
    if (!k) return out;
    for (::DWORD i = 0;; ++i) {
      wchar_t name[256];
      ::DWORD length = 256;
      if (RegEnumKeyExW(k.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      out.push_back(utf8_text(name, length));
    }
    return out;
  }

  std::vector<std::pair<std::string, std::string>> values(std::string_view key) const override {
    std::vector<std::pair<std::string, std::string>> out;
    Key k = open(key, KEY_READ);
    if (!k) return out;
    for (::DWORD i = 0;; ++i) {
      wchar_t name[16384];
      ::DWORD length = 16384, type = 0, bytes = 0;
      if (RegEnumValueW(k.get(), i, name, &length, nullptr, &type, nullptr, &bytes) !=
          ERROR_SUCCESS)
        break;
      std::string value;
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        ::DWORD got = static_cast<::DWORD>(data.size() * sizeof(wchar_t));
        length = 16384;
        if (RegEnumValueW(k.get(), i, name, &length, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(data.data()), &got) == ERROR_SUCCESS)
          value = utf8_text(data.c_str(), wcsnlen(data.c_str(), got / sizeof(wchar_t)));
      }
      out.emplace_back(utf8_text(name, length), std::move(value));
    }
    return out;
  }

 private:
  Key open(std::string_view key, REGSAM access) const {
    HKEY k = nullptr;
    const std::wstring path = wide_text(key);
    if (RegOpenKeyExW(root_, path.c_str(), 0, access, &k) != ERROR_SUCCESS) return nullptr;
    return Key(k);
  }
  Key create(std::string_view key) {
    HKEY k = nullptr;
    const std::wstring path = wide_text(key);
    const LSTATUS status =
        RegCreateKeyExW(root_, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (status != ERROR_SUCCESS) fail(status, "create", key);
    return Key(k);
  }

  HKEY root_ = nullptr;
  Key own_;
};

}  // namespace

void update_registration(RegistrationScope scope,
                         const std::function<void(RegistryKeys&)>& change) {
  SystemRegistry registry(scope);
  change(registry);
}

std::optional<std::string> registered_value(std::string_view key, std::string_view name) {
  const std::wstring k = wide_text(key), n = wide_text(name);
  ::DWORD bytes = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, k.c_str(), n.empty() ? nullptr : n.c_str(), RRF_RT_REG_SZ,
                   nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<::DWORD>(data.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CLASSES_ROOT, k.c_str(), n.empty() ? nullptr : n.c_str(), RRF_RT_REG_SZ,
                   nullptr, data.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return utf8_text(data.c_str(), wcsnlen(data.c_str(), data.size()));
}

std::string module_path(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    throw ComError(E_UNEXPECTED, u"Cannot find the library file's path.");
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const ::DWORD n = GetModuleFileNameW(module, path.data(), static_cast<::DWORD>(path.size()));
    if (n == 0) throw ComError(E_UNEXPECTED, u"Cannot find the library file's path.");
    if (n < path.size()) return utf8_text(path.c_str(), n);
    path.resize(path.size() * 2);
  }
}

}  // namespace ole
