// The recording event sink and the connection that keeps it advised.
#include "platform/container/event_sink.h"

#include <utility>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace container {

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
      for (ole::UINT i = params->cArgs; i-- > 0;) args.push_back(params->rgvarg[i]);
    }
    Event event{id, {}};
    for (const ole::VARIANT& arg : args) {
      ole::Variant copy;
      ole::check(VariantCopyInd(copy.get(), &arg));
      event.args.push_back(std::move(copy));
    }
    events_.push_back(std::move(event));
    if (handler_) handler_(id, args);
    return ole::S_OK;
  } catch (const ole::ComError& e) {
    if (excepinfo) {
      *excepinfo = {};
      excepinfo->bstrDescription = ole::Bstr(e.description()).detach();
      excepinfo->scode = e.code();
    }
    return ole::DISP_E_EXCEPTION;
  } catch (...) {
    return ole::E_FAIL;
  }
}

Connection::Connection(ole::IUnknown* source, const ole::IID& events, ole::IUnknown* sink) {
  if (!source || !sink) throw ole::ComError(ole::E_POINTER);
  ole::ComPtr<ole::IConnectionPointContainer> points;
  ole::check(source->QueryInterface(ole::IID_IConnectionPointContainer, points.put_void()));
  ole::ComPtr<ole::IConnectionPoint> point;
  ole::check(points->FindConnectionPoint(events, point.put()));
  ole::DWORD cookie = 0;
  ole::check(point->Advise(sink, &cookie));
  point_ = std::move(point);
  cookie_ = cookie;
}

Connection::Connection(Connection&& other) noexcept
    : point_(std::move(other.point_)), cookie_(std::exchange(other.cookie_, 0)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    disconnect();
    point_ = std::move(other.point_);
    cookie_ = std::exchange(other.cookie_, 0);
  }
  return *this;
}

void Connection::disconnect() noexcept {
  if (point_ && cookie_) point_->Unadvise(cookie_);
  cookie_ = 0;
  point_.reset();
}

}  // namespace container
