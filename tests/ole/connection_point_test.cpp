// Connection points: cookies, enumeration, and raising events while sinks come and go.
#include "platform/ole/connection_point.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ole {
namespace {

// {7E0F3C21-9D4B-4A8E-B1C2-3D4E5F607182}: the outgoing dispatch interface of the tests.
constexpr IID DIID_Events{
    0x7E0F3C21, 0x9D4B, 0x4A8E, {0xB1, 0xC2, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82}};

// A heap sink that logs each event it receives and may act while receiving it.
class Sink final : public IDispatch {
 public:
  Sink(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  // Runs inside Invoke, after the event is logged, so a handler can change connections while the
  // raise is still going through them.
  std::function<void()> on_event;
  int refs() const { return refs_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Answering DIID_Events is what lets this sink connect; an object that refuses it is turned
    // away by Advise.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_Events) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count goes into a local first because refs_ no longer exists after the delete.
    int r = --refs_;
    if (r == 0) delete this;
    return static_cast<ULONG>(r);
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    EXPECT_EQ(flags, DISPATCH_METHOD);
    // Event 7 without arguments sent to sink a is logged as "a:7:0".
    log_.push_back(name_ + ":" + std::to_string(id) + ":" + std::to_string(params->cArgs));
    if (on_event) on_event();
    return S_OK;
  }

 private:
  int refs_ = 1;
  std::string name_;
  std::vector<std::string>& log_;
};

// An object raising DIID_Events through an embedded container.
class Source final : public IUnknown {
 public:
  // container_ is a member and so already built when the body runs. Adding the point here is what
  // allows events() to dereference the result of find without a check.
  Source() { container_.add(DIID_Events); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
      *ppv = static_cast<IConnectionPointContainer*>(&container_);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // The reference is counted on the source even when the container's pointer is handed out, so a
    // Release through that pointer has to reach the source for the count to balance.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  ConnectionPoint& events() { return *container_.find(DIID_Events); }
  IConnectionPointContainer* container() { return &container_; }

 private:
  ULONG refs_ = 1;
  ConnectionPointContainer container_{this};
};

HRESULT raise(ConnectionPoint& point, DISPID id) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return point.raise(id, none);
}

TEST(ConnectionPoint, SinkUnadvisesItselfAndAnotherDuringARaise) {
  std::vector<std::string> log;
  auto* source = new Source;
  ConnectionPoint& point = source->events();
  Sink* a = new Sink("a", log);
  Sink* b = new Sink("b", log);
  Sink* c = new Sink("c", log);
  DWORD ca = 0, cb = 0, cc = 0;
  ASSERT_EQ(point.Advise(a, &ca), S_OK);
  ASSERT_EQ(point.Advise(b, &cb), S_OK);
  ASSERT_EQ(point.Advise(c, &cc), S_OK);
  Sink* late = new Sink("late", log);
  DWORD clate = 0;
  // Runs as the first sink of the raise. It removes itself and b, whose turn has not come, and
  // connects late, so the raise must cope with its list shrinking and growing.
  a->on_event = [&] {
    EXPECT_EQ(point.Unadvise(ca), S_OK);
    EXPECT_EQ(point.Unadvise(cb), S_OK);
    EXPECT_EQ(point.Advise(late, &clate), S_OK);
    a->on_event = nullptr;
  };
  EXPECT_EQ(raise(point, 7), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"a:7:0", "c:7:0"}))
      << "b was unadvised before its turn; late joined after the raise began";
  log.clear();
  EXPECT_EQ(raise(point, 8), S_OK);
  // Remaining sinks are called in the order they were advised: c, then late.
  EXPECT_EQ(log, (std::vector<std::string>{"c:8:0", "late:8:0"}));
  // Back to the creator's own reference, which shows that neither the point nor the finished raise
  // kept one.
  EXPECT_EQ(a->refs(), 1);
  EXPECT_EQ(b->refs(), 1);

  // The last reference to the source goes away inside a handler: the raise finishes
  // without touching freed memory and every sink gets its references back.
  c->on_event = [&] { source->Release(); };
  log.clear();
  raise(point, 9);
  EXPECT_EQ(log, (std::vector<std::string>{"c:9:0"})) << "late was released with the source";
  EXPECT_EQ(c->refs(), 1);
  EXPECT_EQ(late->refs(), 1);
  for (Sink* s : {a, b, c, late}) s->Release();
}

TEST(ConnectionPoint, CookiesEnumerationAndErrors) {
  std::vector<std::string> log;
  auto* source = new Source;
  ConnectionPoint& point = source->events();
  Sink* a = new Sink("a", log);
  Sink* b = new Sink("b", log);
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point.Advise(a, &ca), S_OK);
  ASSERT_EQ(point.Advise(b, &cb), S_OK);
  // Zero has to stay free as the value for no connection; Unadvise(0) below depends on that.
  EXPECT_NE(ca, 0u);
  EXPECT_NE(cb, 0u);
  EXPECT_NE(ca, cb);
  EXPECT_EQ(a->refs(), 2) << "the point holds its sink";

  IEnumConnections* e = nullptr;
  ASSERT_EQ(point.EnumConnections(&e), S_OK);
  CONNECTDATA data[3];
  ULONG fetched = 0;
  // Three are asked for and two exist, so the call returns S_FALSE and fetched tells how many
  // entries are valid.
  EXPECT_EQ(e->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, ca);
  EXPECT_EQ(data[1].dwCookie, cb);
  EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(a));
  // The entries carry their own references, and the caller must give them back before the count of
  // a is 2 again.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  e->Release();
  EXPECT_EQ(a->refs(), 2);

  EXPECT_EQ(point.Unadvise(0), CONNECT_E_NOCONNECTION);
  // The sum lies above both cookies handed out so far, so it matches no connection.
  EXPECT_EQ(point.Unadvise(ca + cb + 100), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.Unadvise(ca), S_OK);
  EXPECT_EQ(point.Unadvise(ca), CONNECT_E_NOCONNECTION);
  // Starts non-zero so that the 0 expected after the refused sink shows the output was cleared.
  DWORD cookie = 1;
  EXPECT_EQ(point.Advise(nullptr, &cookie), E_POINTER);

  // A sink without the outgoing interface cannot connect.
  struct Plain final : IUnknown {
    HRESULT QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    // Fixed counts are enough for a stack object whose lifetime does not depend on references.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } plain;
  EXPECT_EQ(point.Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);

  IConnectionPoint* found = nullptr;
  EXPECT_EQ(source->container()->FindConnectionPoint(IID_IPropertyNotifySink, &found),
            CONNECT_E_NOCONNECTION);
  // This reference is kept past the release of the source, to see what a point does once its
  // container is gone.
  ASSERT_EQ(source->container()->FindConnectionPoint(DIID_Events, &found), S_OK);
  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(found->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, source->container());
  back->Release();
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(source->container()->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* listed[2] = {};
  // Asking for two when one point was added gives S_FALSE with a single entry.
  EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(listed[0], found);
  listed[0]->Release();
  points->Release();

  source->Release();  // detaches the point; a client still holding it sees no container
  EXPECT_EQ(found->GetConnectionPointContainer(&back), E_UNEXPECTED);
  // b was still connected when the source went. Its count is back to 1 although found is still
  // held, so the sinks are let go by the source's end and not by the last release of the point.
  EXPECT_EQ(b->refs(), 1);
  found->Release();
  a->Release();
  b->Release();
}

}  // namespace
}  // namespace ole
