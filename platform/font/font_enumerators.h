// Enumerators over a snapshot, for the font object's connection point (its
// connections) and its container (its one connection point).
#pragma once

#include <algorithm>
#include <new>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace font {

// Item is what Next hands out (CONNECTDATA or IConnectionPoint*); each handed-out
// interface is AddRef'd, as the receiver releases it.
template <class Interface, class Item, const ole::IID& Iid>
class SnapshotEnum final : public Interface {
 public:
  // Takes a reference on every interface in `items`.
  explicit SnapshotEnum(std::vector<Item> items, std::size_t pos = 0)
      : items_(std::move(items)), pos_(pos) {
    for (Item& i : items_) unknown_of(i)->AddRef();
  }
  // A member-wise copy would duplicate the raw pointers without AddRef, and both destructors would
  // then release the same references.
  SnapshotEnum(const SnapshotEnum&) = delete;
  SnapshotEnum& operator=(const SnapshotEnum&) = delete;

  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) noexcept override {
    if (!ppv) return ole::E_POINTER;
    if (riid == ole::IID_IUnknown || riid == Iid) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return ole::S_OK;
    }
    *ppv = nullptr;
    return ole::E_NOINTERFACE;
  }
  ole::ULONG AddRef() noexcept override { return ++refs_; }
  ole::ULONG Release() noexcept override {
    ole::ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  ole::HRESULT Next(ole::ULONG count, Item* out, ole::ULONG* fetched) noexcept override {
    // A null fetched is accepted only for a count of 0 or 1, where the return code alone tells how
    // many items arrived.
    if (!out || (count > 1 && !fetched)) return ole::E_POINTER;
    ole::ULONG n = 0;
    // With 3 items and pos_ at 2, Next(2) fills out[0], moves pos_ to 3, reports 1 fetched and
    // returns S_FALSE; out[1] is not written.
    for (; n < count && pos_ < items_.size(); ++n, ++pos_) {
      out[n] = items_[pos_];
      unknown_of(out[n])->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? ole::S_OK : ole::S_FALSE;
  }
  ole::HRESULT Skip(ole::ULONG count) noexcept override {
    // Next and Skip both stop at the end of items_, so this unsigned subtraction does not wrap.
    // With 5 items and pos_ at 3, Skip(4) finds 2 left, moves to 5 and returns S_FALSE.
    const std::size_t left = items_.size() - pos_;
    pos_ += std::min<std::size_t>(count, left);
    return count <= left ? ole::S_OK : ole::S_FALSE;
  }
  ole::HRESULT Reset() noexcept override {
    pos_ = 0;
    return ole::S_OK;
  }
  // The clone starts at the current position and then moves on its own; its constructor takes its
  // own references, so either enumerator may be released first.
  ole::HRESULT Clone(Interface** out) noexcept override {
    if (!out) return ole::E_POINTER;
    *out = new (std::nothrow) SnapshotEnum(items_, pos_);
    return *out ? ole::S_OK : ole::E_OUTOFMEMORY;
  }

 private:
  // Private, so that an enumerator ends through Release and cannot be deleted directly or placed
  // on the stack.
  ~SnapshotEnum() {
    for (Item& i : items_) unknown_of(i)->Release();
  }
  // These overloads let one template serve both item types. The result is used without a null
  // check, so every item must carry an interface.
  static ole::IUnknown* unknown_of(const ole::CONNECTDATA& d) { return d.pUnk; }
  static ole::IUnknown* unknown_of(ole::IConnectionPoint* p) { return p; }

  std::vector<Item> items_;
  std::size_t pos_;
  ole::ULONG refs_ = 1;
};

using ConnectionsEnum =
    SnapshotEnum<ole::IEnumConnections, ole::CONNECTDATA, ole::IID_IEnumConnections>;
using ConnectionPointsEnum = SnapshotEnum<ole::IEnumConnectionPoints, ole::IConnectionPoint*,
                                          ole::IID_IEnumConnectionPoints>;

}  // namespace font
