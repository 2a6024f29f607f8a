// The four exports of kelvane.ocx, its only exported symbols.
#include <dlfcn.h>

#include <filesystem>

#include "interface/class_factory.h"
#include "interface/registration.h"
#include "interface/scrivora_object.h"
#include "interface/surface.h"
#include "platform/ole/com_error.h"
#include "platform/ole/registry.h"

namespace {

using namespace ole;

// The absolute path of this library file.
std::string own_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&own_path), &info) || !info.dli_fname)
    throw ComError(E_UNEXPECTED, u"Cannot find the library file's path.");
  return std::filesystem::absolute(info.dli_fname).lexically_normal().string();
}

}  // namespace

SCRIVORA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != kelvane::CLSID_Scrivora) return CLASS_E_CLASSNOTAVAILABLE;
  kelvane::ScrivoraObject::bury_released();
  return kelvane::ClassFactory::instance().QueryInterface(iid, ppv);
}

SCRIVORA_EXPORT HRESULT DllCanUnloadNow() {
  kelvane::ScrivoraObject::bury_released();
  return kelvane::ScrivoraObject::live_objects() == 0 && kelvane::ClassFactory::locks() == 0
             ? S_OK
             : S_FALSE;
}

SCRIVORA_EXPORT HRESULT DllRegisterServer() {
  const HRESULT h = guarded([] {
    const std::string path = own_path();
    Registry::update(Registry::default_path(),
                     [&](Registry& r) { kelvane::register_server(r, path); });
  });
  return SUCCEEDED(h) ? S_OK : SELFREG_E_CLASS;
}

SCRIVORA_EXPORT HRESULT DllUnregisterServer() {
  const HRESULT h = guarded([] {
    Registry::update(Registry::default_path(), [](Registry& r) { kelvane::unregister_server(r); });
  });
  return SUCCEEDED(h) ? S_OK : SELFREG_E_CLASS;
}
