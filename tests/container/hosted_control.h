// HostedControl: a minimal control object for container tests: a Scrivora on the fake
// box behind the site protocol and IPersistPropertyBag, as the real control object
// offers them.
#pragma once

#include <memory>
#include <span>
#include <utility>

#include "control/scrivora.h"
#include "platform/container/com_object.h"
#include "platform/container/site_protocol.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "tests/support/fake_box.h"
#include "tests/support/test_control.h"

namespace scrivora::testing {

// Puts a live Scrivora behind two COM interfaces so that container code can drive it. Calls from
// the container go through the interface methods into control_, and the control's own requests
// come back through the private ControlSite overrides to site_. SetSite has to come before
// OnInitialize or OnResize, because without a site the extent is 0 by 0.
class HostedControl final : public container::ComObject<HostedControl, container::IScrivoraControl>,
                            public ole::IPersistPropertyBag,
                            private ControlSite {
 public:
  // Both bases derive from IUnknown, so the cast names the one that serves as the object's
  // identity. The pointer put in out carries no reference and is good only while someone holds
  // one.
  static ole::ComPtr<ole::IUnknown> create(HostedControl** out = nullptr) {
    auto* object = new HostedControl;
    if (out) *out = object;
    return ole::ComPtr<ole::IUnknown>(static_cast<container::IScrivoraControl*>(object));
  }

  FakeBox& box() { return *box_; }
  Scrivora& control() { return *control_; }

  // IUnknown (shared by both interfaces)
  ole::HRESULT QueryInterface(ole::REFIID iid, void** out) override {
    if (!out) return ole::E_POINTER;
    // The cast picks the property bag base explicitly, since a plain this stored in a void* would
    // lead callers to the wrong vtable.
    if (iid == ole::IID_IPersistPropertyBag || iid == ole::IID_IPersist) {
      *out = static_cast<ole::IPersistPropertyBag*>(this);
      AddRef();
      return ole::S_OK;
    }
    return query(iid, out, {container::IID_IScrivoraControl});
  }
  ole::ULONG AddRef() override { return ComObject::AddRef(); }
  ole::ULONG Release() override { return ComObject::Release(); }

  // IScrivoraControl
  ole::HRESULT SetSite(container::IScrivoraSite* site) override {
    site_ = ole::ComPtr<container::IScrivoraSite>(site);
    return ole::S_OK;
  }
  ole::HRESULT OnInitialize() override {
    return ole::guarded([&] { control_->Initialize(); });
  }
  ole::HRESULT OnResize() override {
    return ole::guarded([&] { control_->Resize(); });
  }

  // IPersistPropertyBag
  ole::HRESULT GetClassID(ole::CLSID* clsid) override {
    if (clsid) *clsid = ole::GUID_NULL;
    return ole::S_OK;
  }
  ole::HRESULT InitNew() override { return ole::S_OK; }
  ole::HRESULT Load(ole::IPropertyBag* bag, ole::IErrorLog*) override {
    return ole::guarded([&] { control_->ReadProperties(*bag); });
  }
  ole::HRESULT Save(ole::IPropertyBag* bag, ole::BOOL, ole::BOOL) override {
    return ole::guarded([&] { control_->WriteProperties(*bag); });
  }

 private:
  friend class container::ComObject<HostedControl, container::IScrivoraControl>;
  HostedControl() {
    auto box = std::make_unique<FakeBox>();
    box_ = box.get();
    // box_ was read before the move, because the unique_ptr is empty afterwards; the control owns
    // the box from here on.
    control_ = std::make_unique<Scrivora>(std::move(box), std::make_unique<IdleDialog>(),
                                          static_cast<ControlSite&>(*this));
  }
  ~HostedControl() = default;

  // ControlSite, through the container's site.
  float Width() override { return extent().first; }
  float Height() override { return extent().second; }
  std::pair<float, float> extent() {
    float w = 0, h = 0;
    if (site_) ole::check(site_->GetExtent(&w, &h));
    return {w, h};
  }
  void PropertyChanged(std::u16string_view name) override {
    // The temporary Bstr lives until the end of this statement, so the site can use the string
    // during the call but not keep the pointer.
    if (site_) ole::check(site_->OnPropertyChanged(ole::Bstr(name).get()));
  }
  void RaiseEvent(ole::DISPID, std::span<ole::VARIANT>) override {}

  // Declared before control_ and so destroyed after it, which keeps the site usable while the
  // control is torn down.
  ole::ComPtr<container::IScrivoraSite> site_;
  FakeBox* box_ = nullptr;
  std::unique_ptr<Scrivora> control_;
};

}  // namespace scrivora::testing
