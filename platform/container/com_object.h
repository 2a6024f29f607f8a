// Reference counting for the container's own COM objects: one thread, plain counts. The
// object deletes itself on its last Release.
#pragma once

#include <initializer_list>

#include "platform/ole/abi.h"

namespace container {

template <class Derived, class Interface>
class ComObject : public Interface {
 public:
  ole::ULONG AddRef() override { return ++references_; }
  ole::ULONG Release() override {
    const ole::ULONG left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // QueryInterface for objects that offer IUnknown, their interface's bases and `Interface`.
  ole::HRESULT query(ole::REFIID iid, void** out, std::initializer_list<ole::IID> offered) {
    if (!out) return ole::E_POINTER;
    *out = nullptr;
    if (iid == ole::IID_IUnknown) {
      *out = static_cast<Interface*>(this);
    } else {
      for (const ole::IID& id : offered)
        if (iid == id) *out = static_cast<Interface*>(this);
    }
    if (!*out) return ole::E_NOINTERFACE;
    AddRef();
    return ole::S_OK;
  }

 private:
  ole::ULONG references_ = 0;
};

}  // namespace container
