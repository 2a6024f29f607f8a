// The recording event sink and the connection that keeps it advised.
#include "platform/container/event_sink.h"

#include <utility>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace container {

// Receives a source's events through Invoke, records them and passes them to the handler. Invoke
// puts the arguments into declaration order, stores dereferenced copies, then gives the handler
// the arguments as passed, so the record shows the values before the handler could change them. No
// type information or names are offered. Exceptions are turned into HRESULTs before they can reach
// the source.
ole::ComPtr<EventSink> EventSink::create(const ole::IID& events, Handler handler) {
  return ole::ComPtr<EventSink>(new EventSink(events, std::move(handler)));
}

ole::HRESULT EventSink::QueryInterface(ole::REFIID iid, void** out) {
  return query(iid, out, {ole::IID_IDispatch, events_iid_});
}

ole::HRESULT EventSink::GetTypeInfoCount(ole::UINT* count) {
  if (!count) return ole::E_POINTER;
  *count = 0;
  return ole::S_OK;
}

ole::HRESULT EventSink::GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo** info) {
  if (info) *info = nullptr;
  return ole::E_NOTIMPL;
}

ole::HRESULT EventSink::GetIDsOfNames(ole::REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID,
                                      ole::DISPID* ids) {
  if (ids) *ids = ole::DISPID_UNKNOWN;
  return ole::DISP_E_UNKNOWNNAME;  // events arrive by DISPID
}

ole::HRESULT EventSink::Invoke(ole::DISPID id, ole::REFIID, ole::LCID, ole::WORD,
                               ole::DISPPARAMS* params, ole::VARIANT* result,
                               ole::EXCEPINFO* excepinfo, ole::UINT*) {
  if (result) VariantInit(result);
  try {
    // DISPPARAMS holds the arguments last first; the copies keep pointing at the
    // source's variables for VT_BYREF arguments.
    std::vector<ole::VARIANT> args;
    if (params && params->cArgs) {
      if (!params->rgvarg) return ole::E_POINTER;
      // The test runs before the decrement, so the unsigned index stops at 0: three arguments are
      // visited as 2, 1, 0. The copies are shallow and own nothing, so they are not cleared.
      for (ole::UINT i = params->cArgs; i-- > 0;) args.push_back(params->rgvarg[i]);
    }
    Event event{id, {}};
    for (const ole::VARIANT& arg : args) {
      ole::Variant copy;
      ole::check(VariantCopyInd(copy.get(), &arg));
      event.args.push_back(std::move(copy));
    }
    // Recording comes first, so an event stays in the list even when the handler throws.
    events_.push_back(std::move(event));
    if (handler_) handler_(id, args);
    return ole::S_OK;
  } catch (const ole::ComError& e) {
    if (excepinfo) {
      *excepinfo = {};
      // detach gives up the string, which the caller of Invoke frees under the EXCEPINFO
      // convention.
      excepinfo->bstrDescription = ole::Bstr(e.description()).detach();
      excepinfo->scode = e.code();
    }
    return ole::DISP_E_EXCEPTION;
  } catch (...) {
    return ole::E_FAIL;
  }
}

}  // namespace container
