// Creates Scrivora objects with the real rich text box and common dialog.
#include "interface/class_factory.h"

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "interface/scrivora_object.h"
#include "platform/ole/com_error.h"

namespace kelvane {

using namespace ole;

namespace {
// Serves class objects from one static factory, whose AddRef and Release move lock_count instead
// of governing a lifetime, so it is never deleted. LockServer moves the same counter, and locks()
// reports the sum. CreateInstance builds a new object around a fresh text box and dialog, then
// asks it for the interface the caller named.
std::atomic<long> lock_count{0};
}

ClassFactory& ClassFactory::instance() {
  static ClassFactory factory;
  return factory;
}

long ClassFactory::locks() noexcept {
  return lock_count.load();
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() noexcept {
  return static_cast<ULONG>(++lock_count);
}
ULONG ClassFactory::Release() noexcept {
  return static_cast<ULONG>(--lock_count);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return guarded([&] {
    // This pointer holds the first reference and a successful QueryInterface adds the caller's; if
    // that fails, letting go here destroys the new instance.
    ComPtr<IUnknown> object =
        ScrivoraObject::create(adapters::make_rich_text_box(), adapters::make_common_dialog());
    check(object->QueryInterface(riid, ppv));
  });
}

HRESULT ClassFactory::LockServer(BOOL lock) noexcept {
  if (lock)
    ++lock_count;
  else
    --lock_count;
  return S_OK;
}

}  // namespace kelvane
