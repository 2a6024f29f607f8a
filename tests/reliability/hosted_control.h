// A Scrivora object as the class factory makes it (the real rich text box and common
// dialog), created in this process so that the test shares the file writer's fault
// injection with it, and driven through IDispatch by name.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "interface/scrivora_object.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace reliability {

class HostedControl {
 public:
  HostedControl() {
    auto box = adapters::make_rich_text_box();
    box_ = box.get();
    object_ = kelvane::ScrivoraObject::create(std::move(box), adapters::make_common_dialog());
    dispatch_ = object_.query<ole::IDispatch>(ole::IID_IDispatch);
  }

  scrivora::Box& box() { return *box_; }

  // args in declaration order.
  ole::HRESULT invoke(const char16_t* name, ole::WORD flags, std::vector<ole::Variant> args,
                      ole::Variant* result = nullptr, ole::EXCEPINFO* info = nullptr) {
    using namespace ole;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(dispatch_->GetIDsOfNames(GUID_NULL, names, 1, LCID_ENGLISH_US, &id), S_OK);
    std::vector<VARIANT> rg;
    for (auto it = args.rbegin(); it != args.rend(); ++it) rg.push_back(it->raw());
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS p{rg.data(), put ? &named : nullptr, static_cast<UINT>(rg.size()), put ? 1u : 0u};
    return dispatch_->Invoke(id, GUID_NULL, LCID_ENGLISH_US, flags, &p,
                             result ? result->put() : nullptr, info, nullptr);
  }
  ole::HRESULT call(const char16_t* name, std::vector<ole::Variant> args) {
    return invoke(name, ole::DISPATCH_METHOD, std::move(args));
  }
  ole::HRESULT put(const char16_t* name, ole::Variant value, ole::EXCEPINFO* info = nullptr) {
    return invoke(name, ole::DISPATCH_PROPERTYPUT, {std::move(value)}, nullptr, info);
  }
  ole::Variant get(const char16_t* name) {
    ole::Variant v;
    EXPECT_EQ(invoke(name, ole::DISPATCH_PROPERTYGET, {}, &v), ole::S_OK) << "reading a property";
    return v;
  }

 private:
  scrivora::Box* box_ = nullptr;
  ole::ComPtr<ole::IUnknown> object_;
  ole::ComPtr<ole::IDispatch> dispatch_;
};

}  // namespace reliability
