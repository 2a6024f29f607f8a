// The class loader; see class_loader.h.
#include "platform/ole/class_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fileio/file_name.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/trace.h"
#include "platform/ole/guid.h"
#include "platform/ole/registry.h"

namespace ole {
namespace {

// Turns ProgIDs and CLSIDs into live objects from the shared libraries that the registry names.
// create_dispatch resolves a ProgID with CLSIDFromProgID, then CoCreateInstance gets a class
// factory from CoGetClassObject, which looks up the library path and passes it to load_library.
// Opened libraries stay in one map, shared by all threads behind one mutex, until
// CoFreeUnusedLibraries finds one that agrees to be unloaded. Lookups report failure as an
// HRESULT, while create_dispatch throws ComError.
struct Library {
  void* handle;
  DllGetClassObjectFn get_class_object;
  DllCanUnloadNowFn can_unload_now;  // may be null: such a library is never unloaded
};

// Libraries by the path the registry gave. Guarded by mutex(); calls into a library are
// made outside the lock, since a server may itself create objects through the loader.
std::map<std::string, Library>& libraries() {
  static std::map<std::string, Library> map;
  return map;
}
std::mutex& mutex() {
  static std::mutex m;
  return m;
}

// Separates a missing key from a registry that cannot be read, because callers turn only the
// former into "class not registered". On failure, out keeps its old value.
HRESULT registry_value(const std::string& key, std::string& out) noexcept {
  try {
    Registry r = Registry::load_merged();
    auto v = r.get(key);
    if (!v) return REGDB_E_KEYMISSING;
    out = *v;
    return S_OK;
  } catch (const ComError&) {
    return REGDB_E_READREGDB;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT load_library(const std::string& path, DllGetClassObjectFn& entry) noexcept {
  {
    // The lock covers the lookup only and is dropped before dlopen, which runs the library's own
    // initialisers.
    std::lock_guard lock(mutex());
    auto it = libraries().find(path);
    if (it != libraries().end()) {
      entry = it->second.get_class_object;
      return S_OK;
    }
  }
  // A registered path with a NUL in it would load another library than the one it spells.
  if (!fileio::names_a_file_whole(path)) return CO_E_DLLNOTFOUND;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Read at once, since a later dl call would replace or clear the message.
    const char* why = ::dlerror();
    trace(TraceChannel::Loader, [&] {
      return "cannot load " + path + ": " + (why ? why : "unknown reason");
    });
    return CO_E_DLLNOTFOUND;
  }
  auto get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  if (!get) {
    ::dlclose(handle);
    trace(TraceChannel::Loader, [&] { return path + " has no DllGetClassObject"; });
    return CO_E_ERRORINDLL;
  }
  trace(TraceChannel::Loader, [&] { return "loaded " + path; });
  std::lock_guard lock(mutex());
  // Two threads may both get past the first lookup and open the same path, giving the library two
  // open counts. emplace lets one win; the loser closes its count and uses the winner's entry, so
  // the map stands for exactly one count per path.
  auto [it, inserted] = libraries().emplace(path, Library{handle, get, can_unload});
  if (!inserted) ::dlclose(handle);  // another thread loaded it meanwhile; drop our count
  entry = it->second.get_class_object;
  return S_OK;
}

}  // namespace

std::size_t loaded_server_count() noexcept {
  std::lock_guard lock(mutex());
  return libraries().size();
}

ComPtr<IDispatch> create_dispatch(std::u16string_view progid) {
  // A string_view need not end in a NUL, but CLSIDFromProgID reads up to one, so the name is
  // copied first.
  std::u16string name(progid);
  CLSID clsid;
  HRESULT h = CLSIDFromProgID(name.c_str(), &clsid);
  if (FAILED(h)) throw ComError(h, u"Class not registered: " + name);
  ComPtr<IDispatch> object;
  h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void());
  if (FAILED(h)) throw ComError(h, u"Cannot create " + name);
  return object;
}

extern "C" {

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Tests one bit, so CLSCTX_ALL (1 | 2 | 4 = 7) passes, while CLSCTX_LOCAL_SERVER alone (4 & 1 =
  // 0) is turned down.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path;
  HRESULT h;
  // registry_value does not throw, but building the key string can run out of memory, and no
  // exception may leave an ABI call.
  try {
    h = registry_value("CLSID\\" + guid_to_string(clsid) + "\\InprocServer32", path);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // An empty InprocServer32 value counts as no entry, so it never reaches dlopen, where an empty
  // path does not name a library file.
  if (h == REGDB_E_KEYMISSING || (SUCCEEDED(h) && path.empty())) h = REGDB_E_CLASSNOTREG;
  if (SUCCEEDED(h)) {
    DllGetClassObjectFn entry = nullptr;
    h = load_library(path, entry);
    if (SUCCEEDED(h)) h = entry(clsid, iid, ppv);
  }
  // Callers may rely on a null result after failure, even if the server wrote something there
  // before failing.
  if (FAILED(h)) *ppv = nullptr;
  trace(TraceChannel::Loader, [&] {
    return "class object of " + guid_to_string(clsid) + (path.empty() ? "" : " from " + path) +
           ": " + hresult_text(h);
  });
  return h;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT h = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory));
  if (FAILED(h)) return h;
  // Covers a server that reports success without handing out a factory.
  if (!factory) return E_UNEXPECTED;
  h = factory->CreateInstance(outer, iid, ppv);
  // The factory was needed only for this one call; the new object lives on its own reference
  // count.
  factory->Release();
  if (FAILED(h)) *ppv = nullptr;
  return h;
}

namespace {
// Declared ahead because the traced wrapper below comes before the definition.
HRESULT clsid_from_progid(LPCOLESTR progid, CLSID* clsid);
}

HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid) {
  const HRESULT h = clsid_from_progid(progid, clsid);
  trace(TraceChannel::Loader, [&] {
    // Either pointer may be null here: a null progid is printed as "(null)", and clsid is read
    // only on success, which implies it was not null.
    return "ProgID " + (progid ? to_utf8(std::u16string_view(progid)) : std::string("(null)")) +
           ": " + (SUCCEEDED(h) ? guid_to_string(*clsid) : hresult_text(h));
  });
  return h;
}

}  // extern "C"

namespace {
HRESULT clsid_from_progid(LPCOLESTR progid, CLSID* clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  try {
    // Loaded once, so every hop of the chain sees the same registry state.
    Registry r = Registry::load_merged();
    std::string name = to_utf8(std::u16string_view(progid));
    // A version-independent ProgID names its current version; follow a short chain.
    for (int hop = 0; hop < 4; ++hop) {
      // A CLSID entry wins over CurVer, and a malformed one ends the search instead of falling
      // through to CurVer.
      if (auto text = r.get(name + "\\CLSID")) {
        auto g = parse_guid(std::string_view(*text));
        if (!g) return CO_E_CLASSSTRING;
        *clsid = *g;
        return S_OK;
      }
      auto next = r.get(name + "\\CurVer");
      if (!next || next->empty()) break;
      // At most four names are looked up: the given one and three reached through CurVer. In A to
      // B to C to D, D is still found at hop 3, but a fifth name is not tried. The limit also ends
      // a CurVer cycle.
      name = *next;
    }
    return CO_E_CLASSSTRING;
  } catch (const ComError&) {
    return REGDB_E_READREGDB;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
}  // namespace

extern "C" {

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progid) {
  if (!progid) return E_INVALIDARG;
  *progid = nullptr;
  std::string value;
  HRESULT h;
  try {
    h = registry_value("CLSID\\" + guid_to_string(clsid) + "\\ProgID", value);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (h == REGDB_E_KEYMISSING || (SUCCEEDED(h) && value.empty())) return REGDB_E_CLASSNOTREG;
  if (FAILED(h)) return h;
  try {
    std::u16string text = from_utf8(value);
    // One extra unit holds the NUL: a three-unit ProgID takes (3 + 1) * 2 = 8 bytes, and the copy
    // below includes the terminator from c_str().
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *progid = out;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void CoFreeUnusedLibraries() {
  std::vector<Library> candidates;
  {
    std::lock_guard lock(mutex());
    // Entries are copied so that can_unload_now can run without the lock; a server may call back
    // into the loader, and this mutex is not recursive.
    for (const auto& [path, lib] : libraries())
      if (lib.can_unload_now) candidates.push_back(lib);
  }
  for (const Library& lib : candidates) {
    if (lib.can_unload_now() != S_OK) continue;
    std::lock_guard lock(mutex());
    // The map may have changed while the lock was free, so the entry is searched for again by
    // handle. The loop must stop after the erase, which invalidates the iterator.
    for (auto it = libraries().begin(); it != libraries().end(); ++it) {
      if (it->second.handle == lib.handle) {
        libraries().erase(it);
        ::dlclose(lib.handle);
        break;
      }
    }
  }
}

HRESULT CoInitialize(void*) {
  return S_OK;
}
HRESULT CoInitializeEx(void*, DWORD) {
  return S_OK;
}
void CoUninitialize() {}

void* CoTaskMemAlloc(std::size_t size) {
  // malloc(0) may return null, which a caller would take for out of memory, so at least one byte
  // is requested.
  return std::malloc(size ? size : 1);
}
void* CoTaskMemRealloc(void* p, std::size_t size) {
  // Size 0 becomes 1 here too, because realloc with size 0 may free the block. On failure the old
  // block stays valid and still belongs to the caller.
  return std::realloc(p, size ? size : 1);
}
void CoTaskMemFree(void* p) {
  std::free(p);
}

}  // extern "C"
}  // namespace ole
