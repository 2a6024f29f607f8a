// Advising a sink on a source's connection point, and unadvising it.
#include "platform/container/connection.h"

#include <utility>

#include "platform/ole/com_error.h"

namespace container {

// Finds the source's connection point for the event interface, advises the sink there and keeps
// the point with its cookie for the later Unadvise. Moving hands over both, so one Connection at a
// time answers for an advise.
Connection::Connection(ole::IUnknown* source, const ole::IID& events, ole::IUnknown* sink) {
  if (!source || !sink) throw ole::ComError(ole::E_POINTER);
  ole::ComPtr<ole::IConnectionPointContainer> points;
  ole::check(source->QueryInterface(ole::IID_IConnectionPointContainer, points.put_void()));
  ole::ComPtr<ole::IConnectionPoint> point;
  ole::check(points->FindConnectionPoint(events, point.put()));
  ole::DWORD cookie = 0;
  ole::check(point->Advise(sink, &cookie));
  // The members are set only once Advise has succeeded.
  point_ = std::move(point);
  cookie_ = cookie;
}

Connection::Connection(Connection&& other) noexcept
    : point_(std::move(other.point_)), cookie_(std::exchange(other.cookie_, 0)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Ends the current advise first, since overwriting the cookie would lose the means to do so.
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
