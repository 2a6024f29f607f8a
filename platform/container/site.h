// Site: what the container gives one placed control: its extent in twips, and the
// property-change notification, recorded in order and forwarded to a handler if one is
// set (a property browser, a host program printing what happens).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/container/com_object.h"
#include "platform/container/site_protocol.h"
#include "platform/ole/com_ptr.h"

namespace container {

struct Extent {
  float width = 0;   // twips
  float height = 0;  // twips
  friend bool operator==(const Extent&, const Extent&) = default;
};

class Site final : public ComObject<Site, IScrivoraSite> {
 public:
  using ChangeHandler = std::function<void(std::u16string_view property)>;

  static ole::ComPtr<Site> create(Extent extent);

  // ---- IUnknown, IScrivoraSite ----
  ole::HRESULT QueryInterface(ole::REFIID iid, void** out) override;
  ole::HRESULT GetExtent(float* width, float* height) override;
  ole::HRESULT OnPropertyChanged(ole::BSTR name) override;

  Extent extent() const { return extent_; }
  void set_extent(Extent e) { extent_ = e; }
  const std::vector<std::u16string>& changes() const { return changes_; }
  void clear_changes() { changes_.clear(); }
  void on_change(ChangeHandler handler) { on_change_ = std::move(handler); }

 private:
  friend class ComObject<Site, IScrivoraSite>;
  explicit Site(Extent extent) : extent_(extent) {}
  ~Site() = default;

  Extent extent_;
  std::vector<std::u16string> changes_;
  ChangeHandler on_change_;
};

}  // namespace container
