// GetIDsOfNames, Invoke, categories and the type-library entry, all derived from an
// interface's declared rows.
#include "platform/ole/dispatch.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/ole/automation.h"
#include "platform/ole/com_error.h"
#include "platform/ole/error_info.h"

namespace ole {

namespace {

// Turns one table of declared rows into late-bound behaviour: name lookup, calls, categories and a
// type model. A caller first maps names to DISPIDs, then the invoke step picks a row by DISPID and
// flags, places the caller's arguments in declaration order, coerces them into temporaries and
// runs the row's binding. Afterwards by-reference values are copied back and the result is handed
// over, or the error is packed into EXCEPINFO. No state is kept between calls; everything comes
// from the declaration passed in.
char16_t fold(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

std::u16string_view view_of(LPCOLESTR s) {
  if (!s) return {};
  std::size_t n = 0;
  while (s[n]) ++n;
  return {s, n};
}

// The row Invoke calls for a DISPID and DISPATCH_ flags; null when there is none.
const FuncDecl* pick(const InterfaceDecl& decl, DISPID id, WORD flags) {
  auto find = [&](INVOKEKIND kind) -> const FuncDecl* {
    for (const FuncDecl& f : decl.funcs)
      if (f.id == id && f.kind == kind) return &f;
    return nullptr;
  };
  if (flags & DISPATCH_PROPERTYPUTREF) return find(INVOKE_PROPERTYPUTREF);
  if (flags & DISPATCH_PROPERTYPUT) return find(INVOKE_PROPERTYPUT);
  if (flags & DISPATCH_METHOD)
    if (const FuncDecl* f = find(INVOKE_FUNC)) return f;
  if (flags & DISPATCH_PROPERTYGET) return find(INVOKE_PROPERTYGET);
  return nullptr;
}

// Automation's marker for an argument left out in the middle of a list.
bool is_missing(const VARIANT& v) {
  return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// Coerces an argument into a temporary of the declared type.
HRESULT coerce(const VARIANT& arg, const TypeDecl& type, Variant& out) {
  // VT_VARIANT is no conversion target, so the value is copied as it is, with any by-reference
  // argument dereferenced.
  if (type.vt == VT_VARIANT) return VariantCopyInd(out.put(), &arg);
  return VariantChangeType(out.put(), &arg, 0, type.vt);
}

}  // namespace

bool names_equal(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Earlier contents are overwritten, not freed. The two strings allocated here pass to the caller,
// who frees them.
void fill_excepinfo(EXCEPINFO* info, HRESULT code, std::u16string_view description,
                    std::u16string_view source) noexcept {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  if (description.empty()) description = standard_error_text(code);
  info->wCode = 0;
  info->scode = code;
  info->bstrDescription =
      SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
  info->bstrSource = SysAllocStringLen(source.data(), static_cast<UINT>(source.size()));
}

HRESULT dispatch_ids_of_names(const InterfaceDecl& decl, LPOLESTR* names, UINT count,
                              DISPID* ids) noexcept {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  // Filled up front so that the early return below leaves every entry defined.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const std::u16string_view member = view_of(names[0]);
  const FuncDecl* found = nullptr;
  for (const FuncDecl& f : decl.funcs)
    if (names_equal(f.name, member)) {
      // Prefer a row that has parameters, so a property's index names resolve too.
      if (!found || (found->params.empty() && !f.params.empty())) found = &f;
    }
  if (!found) return DISP_E_UNKNOWNNAME;
  ids[0] = found->id;
  HRESULT result = S_OK;
  // An unknown parameter name does not stop the loop: the others still get their positions. A
  // member name followed by its second parameter's name yields {member id, 1}.
  for (UINT i = 1; i < count; ++i) {
    const std::u16string_view name = view_of(names[i]);
    for (std::size_t k = 0; k < found->params.size(); ++k)
      if (names_equal(found->params[k].name, name)) ids[i] = static_cast<DISPID>(k);
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT dispatch_invoke(const InterfaceDecl& decl, void* object, DISPID id, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo,
                        UINT* arg_err) noexcept {
  try {
    const FuncDecl* f = pick(decl, id, flags);
    if (!f || !f->bind) return DISP_E_MEMBERNOTFOUND;
    // Stands in for null params, so the code below can read the counts without further tests.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    // More named arguments than arguments would make the unsigned subtraction for the positional
    // count wrap around.
    if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs)
      return E_INVALIDARG;

    // A put's value is not among the row's params, so it takes one extra place at the end.
    const std::size_t declared = f->params.size() + (f->is_put() ? 1 : 0);
    // slot[k]: index into rgvarg of the argument for parameter k (-1 when absent).
    std::vector<long> slot(declared, -1);
    UINT named = params->cNamedArgs;
    if (f->is_put()) {
      // Named arguments come first in rgvarg, so a put's value, tagged DISPID_PROPERTYPUT, has to
      // be entry 0.
      if (named == 0 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
      slot[declared - 1] = 0;
    }
    for (UINT j = f->is_put() ? 1 : 0; j < named; ++j) {
      const DISPID pid = params->rgdispidNamedArgs[j];
      // Refuses negative ids, positions past the declared parameters and a parameter named twice.
      // The bound is params.size(), not declared, so a put's value place cannot be named by
      // position.
      if (pid < 0 || static_cast<std::size_t>(pid) >= f->params.size() || slot[pid] != -1)
        return DISP_E_PARAMNOTFOUND;
      slot[pid] = static_cast<long>(j);
    }
    const UINT positional = params->cArgs - named;
    if (positional > f->params.size()) return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < positional; ++i) {
      if (slot[i] != -1) return DISP_E_PARAMNOTFOUND;
      // Positional arguments are stored last to first, after the named ones. With three and none
      // named, parameters 0, 1, 2 read entries 2, 1, 0; for a put with one index, cArgs is 2 and
      // the index is entry 1.
      slot[i] = static_cast<long>(params->cArgs - 1 - i);
    }

    std::vector<Variant> args(declared);
    for (std::size_t k = 0; k < declared; ++k) {
      const bool is_value = k == f->params.size();
      const ParamDecl* p = is_value ? nullptr : &f->params[k];
      const TypeDecl& type = is_value ? f->type : p->type;
      if (slot[k] == -1 || is_missing(params->rgvarg[slot[k]])) {
        if (p && p->need == Need::Optional) {
          // The binding still gets a Variant for the parameter and can recognise the omission by
          // this marker.
          args[k] = Variant::from_error(DISP_E_PARAMNOTFOUND);
          continue;
        }
        // Too few positional arguments is a count error; a required parameter skipped
        // among named ones, or passed as "missing", is not optional.
        const bool only_positional = named == (f->is_put() ? 1u : 0u);
        // One positional argument for two required parameters gives the count error; passing the
        // missing marker as the second gives DISP_E_PARAMNOTOPTIONAL.
        return slot[k] == -1 && only_positional ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;
      }
      const HRESULT h = coerce(params->rgvarg[slot[k]], type, args[k]);
      if (FAILED(h)) {
        // Reports the index in rgvarg, not the parameter number: if the first of three positional
        // arguments fails, this is 2.
        if (arg_err) *arg_err = static_cast<UINT>(slot[k]);
        return h == DISP_E_OVERFLOW ? h : DISP_E_TYPEMISMATCH;
      }
    }

    Variant value;
    HRESULT outcome = S_OK;
    // Failures of the member itself are caught here and reported as DISP_E_EXCEPTION, with the
    // real code in EXCEPINFO's scode. The outer handlers cover failures around the call, such as
    // allocating the argument arrays.
    try {
      f->bind(object, args, value);
    } catch (const ComError& e) {
      const std::u16string_view source =
          e.source().empty() ? decl.source : std::u16string_view(e.source());
      fill_excepinfo(excepinfo, e.code(), e.description(), source);
      set_error_info(decl.iid, e.code(), e.description(), source);
      outcome = DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      fill_excepinfo(excepinfo, E_OUTOFMEMORY, {}, decl.source);
      outcome = DISP_E_EXCEPTION;
    } catch (...) {
      fill_excepinfo(excepinfo, E_FAIL, u"Unexpected error", decl.source);
      outcome = DISP_E_EXCEPTION;
    }

    // By-reference parameters: only a VT_BYREF argument of the declared type sees the change.
    for (std::size_t k = 0; k < f->params.size(); ++k) {
      const ParamDecl& p = f->params[k];
      if (p.pass != Pass::ByReference || slot[k] == -1) continue;
      VARIANT& arg = params->rgvarg[slot[k]];
      // For a VT_I4 parameter only VT_BYREF | VT_I4 matches; a VT_BYREF | VT_I2 argument was
      // converted into a temporary and keeps its old value.
      if (arg.vt == (VT_BYREF | p.type.vt) && !is_missing(args[k].raw()))
        assign_by_ref(arg, args[k]);
    }
    // A put row's type describes its value, not a result, hence the is_put test.
    if (outcome == S_OK && result && f->type.vt != VT_EMPTY && !f->is_put()) {
      // Initialised rather than cleared, because the caller's variable may hold garbage; detach
      // then moves ownership to the caller.
      VariantInit(result);
      *result = value.detach();
    }
    return outcome;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// Rows of one DISPID may differ, so those with category 0 are passed over until one has a
// category.
PROPCAT dispatch_category(const InterfaceDecl& decl, DISPID id) noexcept {
  for (const FuncDecl& f : decl.funcs)
    if (f.id == id && f.category != 0) return f.category;
  return PROPCAT_Nil;
}

TypeModel to_type_model(const InterfaceDecl& decl) {
  TypeModel t;
  t.kind = TKIND_DISPATCH;
  t.name = decl.name;
  t.guid = decl.iid;
  t.help = decl.help;
  t.flags = decl.flags | TYPEFLAG_FDISPATCHABLE;
  if (decl.kind == InterfaceKind::Dual) t.flags |= TYPEFLAG_FDUAL;
  auto ref = [](const TypeDecl& d) { return TypeRef{d.vt, std::u16string(d.name)}; };
  for (const FuncDecl& f : decl.funcs) {
    FuncModel m;
    m.name = f.name;
    m.id = f.id;
    m.kind = f.kind;
    m.help = f.help;
    m.flags = f.flags;
    m.category = f.category;
    for (const ParamDecl& p : f.params)
      m.params.push_back(ParamModel{std::u16string(p.name), ref(p.type),
                                    p.pass == Pass::ByReference, p.need == Need::Optional});
    // The put's value becomes a nameless last parameter, matching the place the invoke code gives
    // it.
    if (f.is_put())
      m.params.push_back(ParamModel{u"", ref(f.type), false, false});
    else
      m.result = ref(f.type);
    t.funcs.push_back(std::move(m));
  }
  return t;
}

}  // namespace ole
