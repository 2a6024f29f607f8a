// The four exports of kelvane.ocx, its only exported symbols.
#include "interface/class_factory.h"
#include "interface/registration.h"
#include "interface/scrivora_object.h"
#include "interface/surface.h"
#include "platform/ole/com_error.h"
#include "platform/ole/server_registry.h"

namespace {

using namespace ole;

// The absolute path of this library file.
std::string own_path() {
  // The address of a function compiled into this library leads to the module that contains it, so
  // the path found is that of the library and not that of the host program that loaded it.
  return module_path(reinterpret_cast<const void*>(&own_path));
}

}  // namespace

namespace kelvane {

HRESULT update_server(RegistrationScope scope, Registration what) noexcept {
  const HRESULT h = guarded([&] {
    if (what == Registration::Register) {
      const std::string path = own_path();
      update_registration(scope, [&](RegistryKeys& r) { register_server(r, path); });
    } else {
      update_registration(scope, [](RegistryKeys& r) { unregister_server(r); });
    }
  });
  // The precise failure code is dropped here: callers see either S_OK or SELFREG_E_CLASS.
  return SUCCEEDED(h) ? S_OK : SELFREG_E_CLASS;
}

}  // namespace kelvane

SCRIVORA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // One class is served. *ppv is already null by now, so a caller that ignores the error finds no
  // stray pointer.
  if (clsid != kelvane::CLSID_Scrivora) return CLASS_E_CLASSNOTAVAILABLE;
  kelvane::ScrivoraObject::bury_released();
  return kelvane::ClassFactory::instance().QueryInterface(iid, ppv);
}

SCRIVORA_EXPORT HRESULT DllCanUnloadNow() {
  kelvane::ScrivoraObject::bury_released();
  // Both counts must be zero: a host may hold a lock on the factory while no object exists.
  // Burying released objects first keeps them out of the count.
  return kelvane::ScrivoraObject::live_objects() == 0 && kelvane::ClassFactory::locks() == 0
             ? S_OK
             : S_FALSE;
}

SCRIVORA_EXPORT HRESULT DllRegisterServer() {
  return kelvane::update_server(RegistrationScope::Machine, kelvane::Registration::Register);
}

SCRIVORA_EXPORT HRESULT DllUnregisterServer() {
  return kelvane::update_server(RegistrationScope::Machine, kelvane::Registration::Unregister);
}
