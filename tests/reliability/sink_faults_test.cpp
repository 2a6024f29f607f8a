// Host event sinks that misbehave, on kelvane.ocx loaded through the registry and its
// connection point: a sink that fails every event, one that unadvises itself or every sink
// from inside an event, and one that releases the host's last reference to the control
// while the control is raising an event (also from inside the arrangement pass). The
// control carries on, the call that raised the event returns normally, and every
// reference to a sink is given back.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ole/automation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/registry.h"
#include "platform/ole/variant.h"

namespace {

using namespace ole;

// __Scrivora, as the library declares it.
constexpr GUID DIID___Scrivora{
    0x4c015fbe, 0x9a9f, 0x4f4f, {0x9e, 0x42, 0x0f, 0x7a, 0xbc, 0x50, 0x98, 0x72}};
constexpr DISPID ChangeEvent = 1;

class Sink final : public IDispatch {
 public:
  std::function<HRESULT(DISPID)> on_event = [](DISPID) { return S_OK; };
  std::vector<DISPID> events;
  ULONG refs = 1;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID___Scrivora)
      return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    events.push_back(id);
    return on_event(id);
  }
};

// Not an event sink at all: it answers no interface but IUnknown.
class Stranger final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

std::filesystem::path registry_path() {
  return std::filesystem::temp_directory_path() /
         ("scrivora-sinks-" + std::to_string(getpid()) + ".txt");
}

class SinkFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const char* old = std::getenv("SCRIVORA_REGISTRY")) old_registry = old;
    setenv("SCRIVORA_REGISTRY", registry_path().c_str(), 1);
    void* lib = dlopen(KELVANE_OCX, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
    ASSERT_EQ(reg(), S_OK);
    dlclose(lib);
  }
  static void TearDownTestSuite() {
    CoFreeUnusedLibraries();
    std::filesystem::remove(registry_path());
    std::filesystem::remove(registry_path().string() + ".lock");
    if (old_registry.empty())
      unsetenv("SCRIVORA_REGISTRY");
    else
      setenv("SCRIVORA_REGISTRY", old_registry.c_str(), 1);
  }

  void SetUp() override {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"kelvane.Scrivora", &clsid), S_OK);
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.put_void()),
        S_OK);
    auto container = control.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID___Scrivora, point.put()), S_OK);
  }
  void TearDown() override {
    point.reset();
    control.reset();
    // Every reference the control took to a sink has been given back.
    for (Sink* s : {&first, &second, &third}) EXPECT_EQ(s->refs, 1u);
  }

  DWORD advise(Sink& sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
    return cookie;
  }
  HRESULT put(const char16_t* name, const Variant& value) {
    const Automation late(control);
    return late.try_invoke(late.id_of(name), DISPATCH_PROPERTYPUT, {value}, nullptr);
  }
  std::u16string text() { return Automation(control).get(u"Text").to_string(); }
  long changes(const Sink& s) { return std::count(s.events.begin(), s.events.end(), ChangeEvent); }

  static inline std::string old_registry;
  // Declared before the control, which must have let go of them by the end.
  Sink first, second, third;
  ComPtr<IDispatch> control;
  ComPtr<IConnectionPoint> point;
};

TEST_F(SinkFaults, FailingSinkDoesNotStopTheControlOrTheOtherSinks) {
  first.on_event = [](DISPID) { return E_FAIL; };
  second.on_event = [](DISPID) { return DISP_E_EXCEPTION; };
  advise(first);
  advise(second);
  advise(third);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"one")), S_OK);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"two")), S_OK);
  EXPECT_EQ(text(), u"two");
  EXPECT_EQ(changes(first), 2);
  EXPECT_EQ(changes(third), 2);
}

TEST_F(SinkFaults, SinkUnadvisesItselfOrEverySinkDuringAnEvent) {
  DWORD first_cookie = 0, second_cookie = 0, third_cookie = 0;
  first.on_event = [&](DISPID) {
    EXPECT_EQ(point->Unadvise(first_cookie), S_OK);
    return S_OK;
  };
  first_cookie = advise(first);
  second_cookie = advise(second);
  third_cookie = advise(third);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"one")), S_OK);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"two")), S_OK);
  EXPECT_EQ(changes(first), 1);
  EXPECT_EQ(changes(second), 2);

  // Now one sink drops every connection, its own included, in the middle of raising.
  second.on_event = [&](DISPID) {
    point->Unadvise(second_cookie);
    point->Unadvise(third_cookie);
    return S_OK;
  };
  ASSERT_EQ(put(u"Text", Variant::from_string(u"three")), S_OK);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"four")), S_OK);
  EXPECT_EQ(text(), u"four");
  EXPECT_EQ(changes(second), 3);
  EXPECT_LE(changes(third), 3);
  EXPECT_EQ(point->Unadvise(third_cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(SinkFaults, SinkReleasesTheLastReferenceDuringAnEvent) {
  for (bool arranging : {false, true}) {
    SCOPED_TRACE(arranging ? "inside the arrangement pass" : "plain Change");
    if (!control) SetUp();
    if (arranging) {
      ASSERT_EQ(put(u"ArrangeWords", Variant::from_bool(true)), S_OK);
      Automation(control).call(u"AddArrangableWord",
                               {Variant::from_string(u"word"), Variant::from_bool(true),
                                Variant::from_i4(255), Variant::from_bool(false),
                                Variant::from_bool(false), Variant::from_bool(false)});
    }
    int raised = 0;
    first.on_event = [&](DISPID id) {
      // The host's handler closes the form: every reference it holds goes, mid-event.
      if (id == ChangeEvent && ++raised == 1) {
        point.reset();
        control.reset();
      }
      return S_OK;
    };
    advise(first);
    // The host calls through its only pointer, which its handler then lets go of.
    IDispatch* raw = control.get();
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Text")};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(raw->GetIDsOfNames(GUID_NULL, names, 1, LCID_ENGLISH_US, &id), S_OK);
    Bstr value(u"a word in the text");
    VARIANT arg{};
    arg.vt = VT_BSTR;
    arg.bstrVal = value.get();
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&arg, &named, 1, 1};
    EXPECT_EQ(raw->Invoke(id, GUID_NULL, LCID_ENGLISH_US, DISPATCH_PROPERTYPUT, &p, nullptr,
                          nullptr, nullptr),
              S_OK);
    EXPECT_FALSE(control);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(first.refs, 1u) << "the control let go of the sink";
    first.events.clear();
  }
  // An object released inside its own event is deleted where host code next starts; then
  // the library may unload.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"kelvane.Scrivora", &clsid), S_OK);
  ComPtr<IDispatch> next;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, next.put_void()),
            S_OK);
  next.reset();
  void* lib = dlopen(KELVANE_OCX, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto can_unload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_NE(can_unload, nullptr);
  EXPECT_EQ(can_unload(), S_OK);
  dlclose(lib);
}

TEST_F(SinkFaults, SomethingThatIsNotASinkIsRefused) {
  Stranger stranger;
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(&stranger, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"still fine")), S_OK);
}

}  // namespace
