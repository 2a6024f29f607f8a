// kelvane.ocx from the outside: registered into a registry of its own, created by ProgID
// through the class loader, driven through IDispatch by name only.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/guid.h"
#include "platform/ole/registry.h"
#include "platform/ole/typelib_abi.h"
#include "platform/ole/variant.h"

namespace {

using namespace ole;

// The path is made absolute because the InprocServer32 entry is compared with it as a string, and
// because dlopen searches the library directories for a name without a slash.
const std::string ocx = std::filesystem::absolute(KELVANE_OCX).lexically_normal().string();
constexpr char Clsid[] = "{90F8BD2B-D0A1-4D64-AC0C-9B872EFE95DF}";
// Stands for whatever else the registry holds; registering must not disturb it.
constexpr char Unrelated[] = "CLSID\\{00000000-1111-2222-3333-444444444444}";

// The process id keeps test processes that run side by side from sharing a registry file.
std::filesystem::path registry_path() {
  return std::filesystem::temp_directory_path() /
         ("scrivora-blackbox-" + std::to_string(getpid()) + ".txt");
}

// Calls an export that takes no arguments, going round the class loader. A library that does not
// load and a symbol that is not found both give E_FAIL, so a caller that expects S_OK notices
// either one.
HRESULT call_export(const char* name) {
  void* lib = dlopen(ocx.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return E_FAIL;
  auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(lib, name));
  const HRESULT h = fn ? fn() : E_FAIL;
  // This gives back only the reference taken by the dlopen above; a library that the class loader
  // also holds stays loaded.
  dlclose(lib);
  return h;
}

// The suite shares one registration, made once before the first test, while every test gets a
// fresh control in SetUp. State set on a control therefore does not leak into the next test, but
// changes to the registry do.
class BlackBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This has to come before the first registration, since it is what steers the library to the
    // private file. The last argument replaces a value inherited from the environment.
    setenv("SCRIVORA_REGISTRY", registry_path().c_str(), 1);
    // Written before registering, so that the unregister test can tell that neither step lost a
    // foreign entry.
    Registry::update(registry_path(), [](Registry& r) { r.set(Unrelated, "", "other"); });
    ASSERT_EQ(call_export("DllRegisterServer"), S_OK);
  }
  static void TearDownTestSuite() {
    // By now the fixtures are gone and their controls with them, so the library can unload before
    // its registry file is removed.
    CoFreeUnusedLibraries();
    std::filesystem::remove(registry_path());
  }

  void SetUp() override {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"kelvane.Scrivora", &clsid), S_OK);
    // Only IDispatch is asked for, so the tests depend on member names and not on the control's
    // own headers.
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.put_void()),
        S_OK);
  }

  // Looks a member up on the control's default dispatch interface. A failed lookup is recorded but
  // does not stop the test; d then normally still holds DISPID_UNKNOWN, which names no member, so
  // a following Invoke cannot hit some other one by chance.
  DISPID id(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID d = DISPID_UNKNOWN;
    EXPECT_EQ(control->GetIDsOfNames(GUID_NULL, names, 1, LCID_ENGLISH_US, &d), S_OK);
    return d;
  }
  // args in declaration order.
  HRESULT invoke(const char16_t* name, WORD flags, std::vector<VARIANT> args, Variant* result,
                 EXCEPINFO* info = nullptr) {
    // DISPPARAMS wants the last argument first: for {c, l}, rg[0] is l and rg[1] is c. The copies
    // are shallow, so any string stays owned by the caller and must outlive the call.
    std::vector<VARIANT> rg(args.rbegin(), args.rend());
    // A property put must name its value with DISPID_PROPERTYPUT and count it as one named
    // argument. Other calls pass no named arguments at all.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS p{rg.data(), put ? &named : nullptr, static_cast<UINT>(rg.size()), put ? 1u : 0u};
    return control->Invoke(id(name), GUID_NULL, LCID_ENGLISH_US, flags, &p,
                           result ? result->put() : nullptr, info, nullptr);
  }
  // Both flags are passed, so a property such as Text and a member such as GetCursorPosition can
  // be read the same way, without the caller knowing which kind it is.
  Variant get(const char16_t* name) {
    Variant v;
    EXPECT_EQ(invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &v), S_OK);
    return v;
  }
  HRESULT put(const char16_t* name, const Variant& value, EXCEPINFO* info = nullptr) {
    // The VARIANT is passed without a change of owner; value outlives the call and still releases
    // its own content.
    return invoke(name, DISPATCH_PROPERTYPUT, {value.raw()}, nullptr, info);
  }

  // Released when the fixture is destroyed, or earlier through reset() in a test that needs the
  // object gone.
  ComPtr<IDispatch> control;
};

TEST_F(BlackBox, RegistrationEntries) {
  // Loaded from the file after registration, so the checks see what was really written to disk.
  const Registry r = Registry::load(registry_path());
  const std::string key = std::string("CLSID\\") + Clsid;
  EXPECT_EQ(r.get(key), "Scrivora");
  EXPECT_EQ(r.get(key + "\\InprocServer32"), ocx);
  EXPECT_EQ(r.get(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(r.get(key + "\\ProgID"), "kelvane.Scrivora");
  EXPECT_TRUE(r.has_key(key + "\\Control"));
  // What a container reads before placing the control: the same bits GetMiscStatus gives.
  EXPECT_EQ(r.get(key + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(r.get(key + "\\ToolboxBitmap32"), ocx + ", 30000");
  EXPECT_EQ(r.get(key + "\\TypeLib"), "{18855F48-A4B8-482C-A070-614C6DF9C2A2}");
  EXPECT_EQ(r.get(key + "\\Version"), "3.0");
  EXPECT_EQ(r.get("kelvane.Scrivora\\CLSID"), Clsid);
  EXPECT_EQ(r.get("TypeLib\\{18855F48-A4B8-482C-A070-614C6DF9C2A2}\\3.0"), "kelvane");
  // Below the version comes the locale, 0 for neutral, and then the platform whose library file is
  // named.
  EXPECT_EQ(r.get("TypeLib\\{18855F48-A4B8-482C-A070-614C6DF9C2A2}\\3.0\\0\\linux64"), ocx);
  EXPECT_EQ(r.get("Interface\\{AE043C4C-5B70-4878-943D-FE3FBB152174}\\TypeLib"),
            "{18855F48-A4B8-482C-A070-614C6DF9C2A2}");
  EXPECT_EQ(r.get("Interface\\{4C015FBE-9A9F-4F4F-9E42-0F7ABC509872}"), "__Scrivora");
}

TEST_F(BlackBox, PropertiesReadAndWrittenByName) {
  ASSERT_EQ(put(u"Text", Variant::from_string(u"Hello world")), S_OK);
  // Written as Text and read as text: member names are matched without regard to case.
  EXPECT_EQ(get(u"text").to_string(), u"Hello world");
  ASSERT_EQ(put(u"SelStart", Variant::from_string(u"6")), S_OK);  // coerced to Long
  EXPECT_EQ(get(u"SelStart"), Variant::from_i4(6));
  ASSERT_EQ(put(u"ArrangeWords", Variant::from_bool(true)), S_OK);
  EXPECT_EQ(get(u"ArrangeWords"), Variant::from_bool(true));
  EXPECT_EQ(get(u"Font").vt(), VT_DISPATCH);
  // The caret follows the selection start that was set to 6 above.
  EXPECT_EQ(get(u"GetCursorPosition"), Variant::from_i4(6));
}

// A host that sets the three switches on _ScrivoraArrange, reached from the outside by
// QueryInterface and late bound through that interface's own IDispatch, sees keywords as a
// code editor formats them: whole words, nothing spilling, the case as typed.
TEST_F(BlackBox, ArrangeSwitchesThroughTheSecondInterface) {
  const GUID iid = *parse_guid(std::string_view("{1B740950-EBBA-4455-89D0-DEE63FEB12B1}"));
  EXPECT_EQ(
      Registry::load(registry_path()).get("Interface\\{1B740950-EBBA-4455-89D0-DEE63FEB12B1}"),
      "_ScrivoraArrange");
  ComPtr<IDispatch> arrange;
  // The names are resolved on this interface and not with id(), which asks the control's default
  // interface. A dispatch id has a meaning only on the interface that gave it.
  ASSERT_EQ(control->QueryInterface(iid, arrange.put_void()), S_OK);
  for (const char16_t* name : {u"ArrangeWholeWords", u"ArrangeWordOnly", u"ArrangeKeepCase"}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID d = DISPID_UNKNOWN;
    ASSERT_EQ(arrange->GetIDsOfNames(GUID_NULL, names, 1, LCID_ENGLISH_US, &d), S_OK);
    Variant on = Variant::from_bool(true);
    DISPID named = DISPID_PROPERTYPUT;
    // One argument that is also the one named argument, as a property put requires. The structure
    // only points at on and named, so both must live until Invoke returns.
    DISPPARAMS p{on.get(), &named, 1, 1};
    ASSERT_EQ(arrange->Invoke(d, GUID_NULL, LCID_ENGLISH_US, DISPATCH_PROPERTYPUT, &p, nullptr,
                              nullptr, nullptr),
              S_OK);
  }
  // The word int is the trap: it also occurs inside "Internal" and "printing". Without whole-word
  // matching, part of "printing" would turn bold and the last span below would fail.
  for (const char16_t* word : {u"return", u"internal", u"int"})
    ASSERT_EQ(invoke(u"AddArrangableWord", DISPATCH_METHOD,
                     {Variant::from_string(word).raw(), Variant::from_bool(true).raw(),
                      Variant::from_i4(255).raw(), Variant::from_bool(false).raw(),
                      Variant::from_bool(false).raw(), Variant::from_bool(false).raw()},
                     nullptr),
              S_OK);
  // Switched on before Text is set, because the words are arranged when the text changes and not
  // when the switch does.
  ASSERT_EQ(put(u"ArrangeWords", Variant::from_bool(true)), S_OK);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"Return values Internal printing")), S_OK);
  EXPECT_EQ(get(u"Text").to_string(), u"Return values Internal printing");
  struct Span {
    LONG start, length;
    bool bold;
  };
  // The four spans cover all 31 characters without a gap. The spaces next to a keyword belong to
  // the plain spans, so bold that runs on past "Return" or "Internal" by one character shows up.
  for (const Span& s : {Span{0, 6, true}, {6, 8, false}, {14, 8, true}, {22, 9, false}}) {
    ASSERT_EQ(put(u"SelStart", Variant::from_i4(s.start)), S_OK);
    ASSERT_EQ(put(u"SelLength", Variant::from_i4(s.length)), S_OK);
    EXPECT_EQ(get(u"SelBold"), Variant::from_bool(s.bold)) << s.start;
  }
}

TEST_F(BlackBox, ByReferenceArgumentWrittenBack) {
  ASSERT_EQ(put(u"Text", Variant::from_string(u"ab\r\ncd")), S_OK);
  LONG column = 0, line = 1;
  VARIANT c{}, l{};
  c.vt = VT_BYREF | VT_I4;
  c.plVal = &column;
  l.vt = VT_BYREF | VT_I4;
  l.plVal = &line;
  ASSERT_EQ(invoke(u"SetCursorLocation", DISPATCH_METHOD, {c, l}, nullptr), S_OK);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(line, 1);
  // By value, nothing can come back, and the call still succeeds.
  ASSERT_EQ(invoke(u"SetCursorLocation", DISPATCH_METHOD,
                   {Variant::from_i4(0).raw(), Variant::from_i4(0).raw()}, nullptr),
            S_OK);
}

TEST_F(BlackBox, WrongArgumentsRefusedByTheDispatchLayer) {
  Variant v;
  EXPECT_EQ(invoke(u"SetCursorPosition", DISPATCH_METHOD, {}, &v), DISP_E_BADPARAMCOUNT);
  // Text is coerced to a number where it can be, as "6" is for SelStart; "many" cannot be, so the
  // call is refused.
  EXPECT_EQ(put(u"MaxLength", Variant::from_string(u"many")), DISP_E_TYPEMISMATCH);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
  DISPID d = 0;
  EXPECT_EQ(control->GetIDsOfNames(GUID_NULL, names, 1, 0, &d), DISP_E_UNKNOWNNAME);
}

TEST_F(BlackBox, ErrorOfTheBoxIsAnExceptionWithItsNumber) {
  EXCEPINFO info{};
  // An error raised by the member itself arrives as DISP_E_EXCEPTION, with the details in info,
  // unlike the argument errors above, which are the return value of Invoke.
  ASSERT_EQ(put(u"BorderStyle", Variant::from_i4(5), &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, CTL_E_INVALIDPROPERTYVALUE);
  // The low 16 bits of the code carry the error number a Basic host would see; the upper bits hold
  // severity and facility.
  EXPECT_EQ(info.scode & 0xFFFF, 380);
  EXPECT_FALSE(bstr_view(info.bstrDescription).empty());
  // The caller owns the three strings after a failed Invoke. SysFreeString accepts null, so fields
  // that were not filled need no test.
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
}

// Records the dispatch ids it receives, in order. It lives on the stack of the test, so it must be
// disconnected before the test returns.
class ChangeSink final : public IDispatch {
 public:
  std::vector<DISPID> seen;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The control's event interface. It is accepted as well as IDispatch because a connection
    // point may ask a sink for its exact source interface.
    static constexpr GUID events{
        0x4c015fbe, 0x9a9f, 0x4f4f, {0x9e, 0x42, 0x0f, 0x7a, 0xbc, 0x50, 0x98, 0x72}};
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != events)
      return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // The counts are fixed because the test owns the object: no Release may delete it, and a caller
  // is always told that references remain.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    // The arguments are ignored and every id is accepted, so an event other than Change does no
    // harm here.
    seen.push_back(id);
    return S_OK;
  }
};

TEST_F(BlackBox, EventReachesAConnectedSink) {
  ChangeSink sink;
  auto cpc = control.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
  ASSERT_TRUE(cpc);
  // The source interface comes from the class's type information, as a host finds it.
  auto class_info = control.query<IProvideClassInfo>(IID_IProvideClassInfo);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(class_info->GetClassInfo(coclass.put()), S_OK);
  GUID source{};
  for (UINT i = 0; i < 2; ++i) {
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    // The event interface is told by its source flag and not by its position in the coclass.
    if (!(flags & IMPLTYPEFLAG_FSOURCE)) continue;
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    ComPtr<ITypeInfo> events;
    // A reference handle is valid only for the type info that issued it, so it is resolved on
    // coclass again.
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, events.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    // The id is copied before the release, since the attribute block belongs to the type info.
    source = attr->guid;
    events->ReleaseTypeAttr(attr);
  }
  EXPECT_EQ(guid_to_string(source), "{4C015FBE-9A9F-4F4F-9E42-0F7ABC509872}");
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(cpc->FindConnectionPoint(source, point.put()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  ASSERT_EQ(put(u"Text", Variant::from_string(u"typed")), S_OK);
  // Looks for the id anywhere in the list, so the test depends neither on how many events come nor
  // on their order.
  EXPECT_NE(std::find(sink.seen.begin(), sink.seen.end(), 1), sink.seen.end());  // Change
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
}

// Releasing the last object lets the library unload; unregistering removes exactly what
// registering wrote. Registers again for the tests that may follow in this process.
TEST_F(BlackBox, UnloadAndUnregisterLeaveTheRestAlone) {
  CoFreeUnusedLibraries();
  // The call above must have had no effect while the fixture's control still lives.
  EXPECT_EQ(loaded_server_count(), 1u);  // an object is alive: the library stays
  // Drops the last reference, so the next CoFreeUnusedLibraries can really unload. This also needs
  // every earlier test to have released its objects.
  control.reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(loaded_server_count(), 0u);
  ASSERT_EQ(call_export("DllUnregisterServer"), S_OK);
  // A registry loaded before the unregistering would still show the old entries, so it is read
  // again here.
  const Registry r = Registry::load(registry_path());
  EXPECT_EQ(r.get(Unrelated), "other");
  EXPECT_FALSE(r.has_key(std::string("CLSID\\") + Clsid));
  EXPECT_FALSE(r.has_key("kelvane.Scrivora"));
  EXPECT_FALSE(r.has_key("TypeLib\\{18855F48-A4B8-482C-A070-614C6DF9C2A2}"));
  EXPECT_FALSE(r.has_key("Interface\\{AE043C4C-5B70-4878-943D-FE3FBB152174}"));
  EXPECT_FALSE(r.has_key("Interface\\{4C015FBE-9A9F-4F4F-9E42-0F7ABC509872}"));
  ASSERT_EQ(call_export("DllRegisterServer"), S_OK);
}

}  // namespace
