// A Scrivora object as the class factory makes it (the real rich text box and common
// dialog), created in this process so that the test shares the file writer's fault
// injection with it, and driven through IDispatch by name with the client layer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "interface/scrivora_object.h"
#include "platform/ole/automation.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace reliability {

class HostedControl {
 public:
  HostedControl() {
    auto box = adapters::make_rich_text_box();
    box_ = box.get();
    object_ = kelvane::ScrivoraObject::create(std::move(box), adapters::make_common_dialog());
    control_ = ole::Automation(object_.query<ole::IDispatch>(ole::IID_IDispatch));
  }

  scrivora::Box& box() { return *box_; }

  // args in declaration order; the HRESULT of the call, for tests of failures.
  ole::HRESULT invoke(const char16_t* name, ole::WORD flags, std::vector<ole::Variant> args,
                      ole::Variant* result = nullptr) {
    std::vector<ole::Arg> in(args.begin(), args.end());
    return control_.try_invoke(control_.id_of(name), flags, std::move(in), result);
  }
  ole::HRESULT call(const char16_t* name, std::vector<ole::Variant> args) {
    return invoke(name, ole::DISPATCH_METHOD, std::move(args));
  }
  ole::HRESULT put(const char16_t* name, ole::Variant value) {
    return invoke(name, ole::DISPATCH_PROPERTYPUT, {std::move(value)});
  }
  ole::Variant get(const char16_t* name) {
    ole::Variant v;
    EXPECT_EQ(invoke(name, ole::DISPATCH_PROPERTYGET, {}, &v), ole::S_OK) << "reading a property";
    return v;
  }

 private:
  scrivora::Box* box_ = nullptr;
  ole::ComPtr<ole::IUnknown> object_;
  ole::Automation control_;
};

}  // namespace reliability
