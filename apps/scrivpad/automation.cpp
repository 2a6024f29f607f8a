// Invoke with arguments reversed, DISPID_PROPERTYPUT as the named argument of a put, and
// EXCEPINFO turned into the error's description.
#include "apps/scrivpad/automation.h"

#include <algorithm>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace scrivpad {

// Calls members of an IDispatch object by name. call, get, put and put_ref each resolve the name
// through id_of and pass the id to invoke with the matching dispatch flag; ids are not cached, so
// each call asks the object again. A null object or a failed HRESULT surfaces as ole::ComError.
ole::DISPID Automation::id_of(std::u16string_view name) const {
  if (!object_) throw ole::ComError(ole::E_POINTER, u"no object");
  // The view need not be null-terminated and the interface takes a mutable pointer, hence a local
  // copy.
  std::u16string text(name);
  ole::LPOLESTR names[] = {text.data()};
  ole::DISPID id = ole::DISPID_UNKNOWN;
  const ole::HRESULT h =
      object_->GetIDsOfNames(ole::GUID_NULL, names, 1, ole::LOCALE_USER_DEFAULT, &id);
  if (ole::FAILED(h)) throw ole::ComError(h, u"unknown member " + text);
  return id;
}

ole::Variant Automation::invoke(ole::DISPID id, ole::WORD flags,
                                std::vector<ole::Variant> args) const {
  if (!object_) throw ole::ComError(ole::E_POINTER, u"no object");
  // Dispatch arguments travel last first. For a put of {index, value} this gives {value, index},
  // which places the new value at position 0, where the single named argument DISPID_PROPERTYPUT
  // must be.
  std::reverse(args.begin(), args.end());
  ole::DISPID put_id = ole::DISPID_PROPERTYPUT;
  const bool is_put = (flags & (ole::DISPATCH_PROPERTYPUT | ole::DISPATCH_PROPERTYPUTREF)) != 0;
  ole::DISPPARAMS params{};
  params.rgvarg = args.empty() ? nullptr : args.front().get();
  params.cArgs = ole::UINT(args.size());
  if (is_put) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  ole::Variant result;
  ole::EXCEPINFO info{};
  ole::UINT arg_error = 0;
  const ole::HRESULT h =
      object_->Invoke(id, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT, flags, &params,
                      is_put ? nullptr : result.put(), &info, &arg_error);
  // The caller owns the strings in EXCEPINFO. They are taken over before the throw below, so they
  // are released on both paths.
  const auto description = ole::Bstr::attach(info.bstrDescription);
  const auto source = ole::Bstr::attach(info.bstrSource);
  ole::SysFreeString(info.bstrHelpFile);
  if (ole::FAILED(h)) {
    // A nonzero scode is more specific than DISP_E_EXCEPTION and replaces it; with scode 0 the
    // original result is kept.
    const ole::HRESULT code = h == ole::DISP_E_EXCEPTION && info.scode ? info.scode : h;
    throw ole::ComError(code, description.str(), source.str());
  }
  return result;
}

ole::Variant Automation::call(std::u16string_view name, std::vector<ole::Variant> args) const {
  return invoke(id_of(name), ole::DISPATCH_METHOD, std::move(args));
}

ole::Variant Automation::get(std::u16string_view name) const {
  return invoke(id_of(name), ole::DISPATCH_PROPERTYGET, {});
}

void Automation::put(std::u16string_view name, const ole::Variant& value) const {
  invoke(id_of(name), ole::DISPATCH_PROPERTYPUT, {value});
}

void Automation::put_ref(std::u16string_view name, const ole::Variant& value) const {
  invoke(id_of(name), ole::DISPATCH_PROPERTYPUTREF, {value});
}

}  // namespace scrivpad
