// Invoke with arguments reversed, DISPID_PROPERTYPUT as the named argument of a put,
// by-reference arguments typed from the object's type information, and EXCEPINFO turned
// into a ComError.
#include "platform/ole/automation.h"

#include <cstring>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/error_info.h"
#include "platform/ole/typelib_abi.h"

namespace ole {

namespace {

// Reduces the flag bits to one kind, testing the most specific first: a by-reference put wins over
// a put, and a method over a read. Flags with none of the tested bits count as a read.
INVOKEKIND kind_of(WORD flags) {
  if (flags & DISPATCH_PROPERTYPUTREF) return INVOKE_PROPERTYPUTREF;
  if (flags & DISPATCH_PROPERTYPUT) return INVOKE_PROPERTYPUT;
  if (flags & DISPATCH_METHOD) return INVOKE_FUNC;
  return INVOKE_PROPERTYGET;
}

// The automation type a TYPEDESC travels as: pointers followed, enumerations as VT_I4,
// aliases as what they name, interfaces as VT_DISPATCH.
VARTYPE travelling_type(ITypeInfo* info, const TYPEDESC& desc, int depth = 0) {
  // Bounds the recursion, so a chain of aliases or pointers that loops ends as an unknown type.
  if (depth > 8) return VT_EMPTY;
  if (desc.vt == VT_PTR && desc.lptdesc) return travelling_type(info, *desc.lptdesc, depth + 1);
  if (desc.vt != VT_USERDEFINED) return desc.vt;
  ComPtr<ITypeInfo> named;
  // An hreftype has meaning only relative to the type information that holds the description. That
  // is why the alias case below recurses with `named` and not with `info`.
  if (FAILED(info->GetRefTypeInfo(desc.hreftype, named.put())) || !named) return VT_EMPTY;
  TYPEATTR* attr = nullptr;
  if (FAILED(named->GetTypeAttr(&attr)) || !attr) return VT_EMPTY;
  VARTYPE vt = VT_EMPTY;
  switch (attr->typekind) {
    case TKIND_ENUM:
      vt = VT_I4;
      break;
    case TKIND_ALIAS:
      // The alias description lives inside attr, so the recursion has to finish before
      // ReleaseTypeAttr.
      vt = travelling_type(named.get(), attr->tdescAlias, depth + 1);
      break;
    case TKIND_DISPATCH:
    case TKIND_INTERFACE:
    case TKIND_COCLASS:
      vt = VT_DISPATCH;
      break;
    default:
      break;
  }
  named->ReleaseTypeAttr(attr);
  return vt;
}

// A VT_BYREF argument pointing into `target`, coerced first to the declared type so that
// the member writes its final value back; VT_BYREF | VT_VARIANT when the type is unknown.
VARIANT reference_to(Variant& target, VARTYPE declared) {
  VARIANT r{};
  // With no declared type the caller's own type is used: a VT_I4 goes as VT_BYREF | VT_I4. An
  // empty, array or already by-reference value goes as a VARIANT instead.
  if (declared == VT_EMPTY && !target.is_empty() && !(target.vt() & (VT_BYREF | VT_ARRAY)))
    declared = target.vt();
  // The conversion changes the caller's Variant in place, so its new type remains even when the
  // call fails later.
  if (declared != VT_EMPTY && declared != VT_VARIANT && target.vt() != declared) {
    if (declared == VT_DISPATCH && (target.is_empty() || target.is_null())) {
      target = Variant::from_dispatch(nullptr);
    } else {
      try {
        target = target.changed_to(declared);
      } catch (const ComError&) {
        declared = VT_VARIANT;  // the member refuses it and says so
      }
    }
  }
  if (declared == VT_EMPTY || declared == VT_VARIANT) {
    r.vt = VT_BYREF | VT_VARIANT;
    r.pvarVal = target.get();
    return r;
  }
  r.vt = VT_BYREF | declared;
  // The reference points into the caller's Variant, which must therefore stay alive and unmoved
  // until Invoke returns. Its type already equals `declared` here, so the member writes through a
  // pointer of the right width.
  r.byref = &target.get()->llVal;  // every member of the value union starts here
  return r;
}

// Takes over the strings in `info` and leaves it zeroed, so the caller must not free them again.
ComError error_of(HRESULT h, EXCEPINFO& info) {
  if (h == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  const Bstr description = Bstr::attach(info.bstrDescription);
  const Bstr source = Bstr::attach(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  // The member's own code replaces the general one: DISP_E_EXCEPTION with scode 0x800A017C gives
  // 0x800A017C. With scode zero the general code stays.
  const HRESULT code = h == DISP_E_EXCEPTION && info.scode ? info.scode : h;
  info = EXCEPINFO{};
  std::u16string text = description.str();
  if (text.empty()) text = std::u16string(standard_error_text(code));
  return ComError(code, std::move(text), source.str());
}

}  // namespace

Automation Automation::create(std::u16string_view progid) {
  return Automation(create_dispatch(progid));
}

DISPID Automation::id_of(std::u16string_view name) const {
  if (!object_) throw ComError(E_POINTER, u"There is no object to call");
  // The copy supplies what a string_view does not promise: a terminating zero and the writable
  // characters that LPOLESTR asks for.
  std::u16string text(name);
  LPOLESTR names[] = {text.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT h = object_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(h)) throw ComError(h, u"The object has no member named " + text);
  return id;
}

HRESULT Automation::try_invoke(DISPID id, WORD flags, std::vector<Arg> args, Variant* result,
                               ComError* error) const noexcept {
  if (!object_) {
    if (error) *error = ComError(E_POINTER, u"There is no object to call");
    return E_POINTER;
  }
  try {
    const bool is_put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // Arguments last first; by-reference ones point into the caller's Variants.
    std::vector<VARIANT> reversed;
    reversed.reserve(args.size());
    // The test comes before the decrement, so three arguments give k = 2, 1, 0 and an empty list
    // skips the body. k remains the position in declaration order, which the type lookup needs.
    for (std::size_t k = args.size(); k-- > 0;) {
      Arg& a = args[k];
      if (a.by_ref()) {
        const VARTYPE declared = declared_param_type(object_.get(), id, flags, UINT(k));
        reversed.push_back(reference_to(*a.target(), declared));
      } else {
        // A bitwise copy that owns nothing. The string or object still belongs to `args`, which
        // outlives the call, so `reversed` must not be cleared.
        reversed.push_back(a.value().raw());
      }
    }
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()),
                      0};
    if (is_put) {
      // params keeps the address of put_id, so that variable must live until Invoke has returned.
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
    }
    Variant out;
    EXCEPINFO info{};
    UINT arg_error = 0;
    const HRESULT h = object_->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      is_put ? nullptr : out.put(), &info, &arg_error);
    if (FAILED(h)) {
      // The returned code comes from the error, not from h, so a caller sees the member's scode in
      // place of DISP_E_EXCEPTION. `result` is left untouched on this path.
      ComError e = error_of(h, info);
      if (error) *error = e;
      return e.code();
    }
    // A member may fill in strings even when it succeeds, and they are the caller's to free. Null
    // strings are accepted.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    if (result) *result = std::move(out);
    return h;
  } catch (const ComError& e) {
    if (error) *error = e;
    return e.code();
  } catch (...) {
    // The function is noexcept, so an exception that got past here would end the program. What is
    // not a ComError is reported as lack of memory.
    if (error) *error = ComError(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
}

Variant Automation::invoke(DISPID id, WORD flags, std::vector<Arg> args) const {
  Variant result;
  ComError error(S_OK);
  if (FAILED(try_invoke(id, flags, std::move(args), &result, &error))) throw error;
  return result;
}

Variant Automation::call(std::u16string_view name, std::vector<Arg> args) const {
  return invoke(id_of(name), DISPATCH_METHOD, std::move(args));
}

Variant Automation::get(std::u16string_view name, std::vector<Arg> index) const {
  return invoke(id_of(name), DISPATCH_PROPERTYGET, std::move(index));
}

void Automation::put(std::u16string_view name, Variant value) const {
  invoke(id_of(name), DISPATCH_PROPERTYPUT, {std::move(value)});
}

void Automation::put(std::u16string_view name, std::vector<Arg> index, Variant value) const {
  // The value goes last in declaration order and so becomes rgvarg[0], where DISPID_PROPERTYPUT
  // expects it: index 2 with value 7 is sent as {7, 2}.
  index.emplace_back(std::move(value));
  invoke(id_of(name), DISPATCH_PROPERTYPUT, std::move(index));
}

void Automation::put_ref(std::u16string_view name, Variant value) const {
  invoke(id_of(name), DISPATCH_PROPERTYPUTREF, {std::move(value)});
}

VARTYPE declared_param_type(IDispatch* object, DISPID id, WORD flags, UINT index) noexcept {
  if (!object) return VT_EMPTY;
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0) return VT_EMPTY;
  ComPtr<ITypeInfo> info;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info) return VT_EMPTY;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)) || !attr) return VT_EMPTY;
  // Copied out because attr must not be read after its release.
  const WORD funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  const INVOKEKIND kind = kind_of(flags);
  VARTYPE vt = VT_EMPTY;
  // Stops at the first match with a known type; a match that resolves to VT_EMPTY lets the search
  // go on.
  for (UINT i = 0; i < funcs && vt == VT_EMPTY; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f)) || !f) continue;
    // A call with DISPATCH_METHOD | DISPATCH_PROPERTYGET matches either.
    const bool kind_matches =
        f->invkind == kind || (kind == INVOKE_FUNC && f->invkind == INVOKE_PROPERTYGET &&
                               (flags & DISPATCH_PROPERTYGET));
    // The description belongs to f, so the type is resolved before ReleaseFuncDesc. The index
    // check skips a member that declares fewer parameters than the call passes.
    if (f->memid == id && kind_matches && index < UINT(f->cParams))
      vt = travelling_type(info.get(), f->lprgelemdescParam[index].tdesc);
    info->ReleaseFuncDesc(f);
  }
  return vt;
}

HRESULT assign_by_ref(VARIANT& target, const Variant& value) noexcept {
  if (!(target.vt & VT_BYREF) || !target.byref) return DISP_E_TYPEMISMATCH;
  const VARTYPE vt = target.vt & ~VT_BYREF;
  if (vt == VT_VARIANT) {
    VariantClear(target.pvarVal);
    return VariantCopy(target.pvarVal, value.get());
  }
  Variant converted;
  if (value.vt() != vt) {
    // Converts into a temporary, so a failed conversion leaves the target as it was.
    const HRESULT h = VariantChangeType(converted.put(), value.get(), 0, vt);
    if (FAILED(h)) return h;
  }
  const VARIANT& src = value.vt() == vt ? value.raw() : converted.raw();
  switch (vt) {
    case VT_BSTR: {
      // The new string is made before the old one is freed, so running out of memory keeps the old
      // value. Passing the length preserves embedded zeros.
      BSTR copy = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
      if (!copy && src.bstrVal) return E_OUTOFMEMORY;
      SysFreeString(*target.pbstrVal);
      *target.pbstrVal = copy;
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* p = src.punkVal;
      // AddRef comes before Release: if both pointers are the same object, releasing first could
      // destroy it. IDispatch derives singly from IUnknown, so one code path serves both types.
      if (p) p->AddRef();
      if (*target.ppunkVal) (*target.ppunkVal)->Release();
      *target.ppunkVal = p;
      return S_OK;
    }
    default:
      break;
  }
  // Byte widths of the scalar types a by-reference argument can hold.
  struct Width {
    VARTYPE vt;
    std::size_t bytes;
  };
  static constexpr Width widths[] = {
      {VT_I1, 1},  {VT_UI1, 1},  {VT_I2, 2},   {VT_UI2, 2},   {VT_BOOL, 2}, {VT_I4, 4},
      {VT_UI4, 4}, {VT_INT, 4},  {VT_UINT, 4}, {VT_ERROR, 4}, {VT_R4, 4},   {VT_R8, 8},
      {VT_CY, 8},  {VT_DATE, 8}, {VT_I8, 8},   {VT_UI8, 8},
  };
  for (const Width& w : widths)
    if (w.vt == vt) {
      // Copies just the width of the type: a VT_BOOL target has two bytes of storage, and writing
      // eight would overwrite what follows it.
      std::memcpy(target.byref, &src.llVal, w.bytes);
      return S_OK;
    }
  return DISP_E_BADVARTYPE;
}

}  // namespace ole
