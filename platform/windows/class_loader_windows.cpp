// Our hosts' helper over the system's class loader.
#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_error.h"

namespace ole {

ComPtr<IDispatch> create_dispatch(std::u16string_view progid) {
  const std::u16string name(progid);
  CLSID clsid{};
  HRESULT h = CLSIDFromProgID(name.c_str(), &clsid);
  if (FAILED(h)) throw ComError(h, u"Class not registered: " + name);
  ComPtr<IDispatch> object;
  h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void());
  if (FAILED(h)) throw ComError(h, u"Cannot create " + name);
  return object;
}

}  // namespace ole
