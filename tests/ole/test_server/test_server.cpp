// A minimal in-process server: one class, "ScrivoraTest.Calculator", whose objects answer
// IDispatch written by hand (Add(a, b) and a Name property). It exports only the two
// entry points the class loader uses and counts live objects and locks so that
// DllCanUnloadNow tells the truth.
#include <atomic>
#include <cstring>
#include <string>

#include "platform/ole/abi.h"
#include "platform/ole/bstr.h"

using namespace ole;

namespace {

// {5C1D6A0E-7B3F-4E21-9A55-0D6C2B8F4A11}
constexpr CLSID CLSID_Calculator{
    0x5C1D6A0E, 0x7B3F, 0x4E21, {0x9A, 0x55, 0x0D, 0x6C, 0x2B, 0x8F, 0x4A, 0x11}};

// Raised by the Calculator constructor and lowered by its destructor, so it follows object
// lifetimes and not reference counts.
std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};

constexpr DISPID DispidAdd = 1;
constexpr DISPID DispidName = 2;

// Compares without regard to ASCII case by lifting a-z to capitals; other characters must match
// exactly. The loop stops at the shorter string's end, and the last comparison then rejects a mere
// prefix: "ad" against "Add" leaves 0 against 'd'.
bool same_name(const OLECHAR* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    char16_t x = *a >= u'a' && *a <= u'z' ? static_cast<char16_t>(*a - 32) : *a;
    char16_t y = *b >= u'a' && *b <= u'z' ? static_cast<char16_t>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

class Calculator final : public IDispatch {
 public:
  Calculator() { ++live_objects; }
  ~Calculator() {
    SysFreeString(name_);
    --live_objects;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    // The count is returned from the local copy because refs_ no longer exists once the object has
    // deleted itself.
    if (r == 0) delete this;
    return r;
  }
  // A count of zero tells callers there is no type information, which agrees with GetTypeInfo
  // answering E_NOTIMPL.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    if (same_name(names[0], u"Add")) {
      ids[0] = DispidAdd;
    } else if (same_name(names[0], u"Name")) {
      ids[0] = DispidName;
    } else {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  // The flags are tested as bits, so a call that combines method and property-get still reaches
  // Add or the Name getter. A known member asked for with the wrong kind of call falls through to
  // DISP_E_MEMBERNOTFOUND.
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT*) override {
    if (!params) return E_INVALIDARG;
    if (member == DispidAdd && (flags & DISPATCH_METHOD)) {
      if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
      VARIANT a, b;
      VariantInit(&a);
      VariantInit(&b);
      // Arguments arrive in reverse order.
      if (FAILED(VariantChangeType(&a, &params->rgvarg[1], 0, VT_I4)) ||
          FAILED(VariantChangeType(&b, &params->rgvarg[0], 0, VT_I4)))
        return DISP_E_TYPEMISMATCH;
      // A caller that discards the sum passes no result; the arguments have still been checked by
      // then.
      if (result) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = a.lVal + b.lVal;
      }
      return S_OK;
    }
    if (member == DispidName && (flags & DISPATCH_PROPERTYGET)) {
      if (result) {
        VariantInit(result);
        result->vt = VT_BSTR;
        // The caller gets its own copy to free, so a later change of Name or the end of the object
        // can't invalidate it.
        result->bstrVal = SysAllocStringLen(name_, SysStringLen(name_));
      }
      return S_OK;
    }
    if (member == DispidName && (flags & DISPATCH_PROPERTYPUT)) {
      if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      VARIANT text;
      VariantInit(&text);
      // Converting into a separate variant first means a failed put leaves the old name in place.
      if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR)))
        return DISP_E_TYPEMISMATCH;
      SysFreeString(name_);
      // Ownership of the converted string moves to name_, so text must not be cleared here; the
      // destructor or the next put frees it.
      name_ = text.bstrVal;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::atomic<ULONG> refs_{1};
  BSTR name_ = nullptr;
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static; its references keep the server loaded like locks do.
  ULONG AddRef() override { return static_cast<ULONG>(++server_locks); }
  // Nothing is deleted at zero, since the factory has static storage.
  ULONG Release() override { return static_cast<ULONG>(--server_locks); }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new Calculator;
    // The object is born with one reference. Success raises it to two and the Release below leaves
    // the caller's one; an unsupported interface leaves one, and the same Release destroys the
    // object.
    HRESULT h = object->QueryInterface(riid, ppv);
    object->Release();
    return h;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ++server_locks;
    else
      --server_locks;
    return S_OK;
  }
};

Factory factory;

}  // namespace

SCRIVORA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsid == CLSID_Calculator)) return CLASS_E_CLASSNOTAVAILABLE;
  // Success takes a reference, which counts in server_locks, so DllCanUnloadNow answers S_FALSE
  // until the caller releases the factory.
  return factory.QueryInterface(riid, ppv);
}

SCRIVORA_EXPORT HRESULT DllCanUnloadNow() {
  return live_objects == 0 && server_locks == 0 ? S_OK : S_FALSE;
}
