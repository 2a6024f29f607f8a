// The COM object around a Scrivora on a fake box: the real dual vtable, dispatch by name,
// events to connected sinks with by-reference arguments, the property-change
// notification to the site and to IPropertyNotifySink, categories and the site's extent.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "interface/scrivora_object.h"
#include "interface/surface.h"
#include "platform/ole/bstr.h"
#include "tests/support/fake_box.h"
#include "tests/support/test_control.h"

namespace {

using namespace ole;
using scrivora::testing::FakeBox;

// A sink for __Scrivora or IPropertyNotifySink that hands every call to a function.
class Sink final : public IDispatch, public IPropertyNotifySink {
 public:
  // The default accepts an event and does nothing, so a test sets a handler just for the sinks it
  // watches.
  std::function<HRESULT(DISPID, DISPPARAMS*)> on_event = [](DISPID, DISPPARAMS*) { return S_OK; };
  // Filled by OnChanged in call order, so a test can compare the whole sequence.
  std::vector<DISPID> changed;
  // Starts at 1 for the test's own hold. The count is kept but frees nothing.
  ULONG refs = 1;

  // Both bases derive from IUnknown, so the cast decides which vtable the caller gets. IUnknown is
  // answered with the IDispatch base each time, because COM compares identity by that pointer. A
  // refusal clears *ppv before the comma expression yields E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kelvane::DIID___Scrivora)
      *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IPropertyNotifySink)
      *ppv = static_cast<IPropertyNotifySink*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Passes on just the id and the arguments. A handler's HRESULT goes back to the caller
  // unchanged, which lets a test play a failing sink.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    return on_event(id, p);
  }
  HRESULT OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

// A container site whose extent the test can change between layout calls. The fixture owns it, so
// its reference counting is a pair of constants.
class Site final : public container::IScrivoraSite {
 public:
  // Values the layout test expects to find on the box after OnInitialize.
  float width = 1000, height = 500;
  std::vector<std::u16string> changed;
  // No AddRef is needed before handing out the pointer, since the count is constant.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != container::IID_IScrivoraSite)
      return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // Constant counts, 2 after AddRef and 1 after Release, so a caller never sees zero and the
  // object's life stays with its C++ scope.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetExtent(float* w, float* h) override {
    *w = width;
    *h = height;
    return S_OK;
  }
  HRESULT OnPropertyChanged(BSTR name) override {
    // Builds an own string from the BSTR, because an argument passed in belongs to the caller and
    // may be freed once the call returns.
    changed.emplace_back(bstr_view(name));
    return S_OK;
  }
};

// A property bag in memory, written by one object's Save and read by another's Load. Keys are
// compared exactly, case included, so both must use the same spelling.
class MapBag final : public IPropertyBag {
 public:
  std::map<std::u16string, Variant> values;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IPropertyBag) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override {
    // The lookup builds a string from the zero-terminated name.
    auto it = values.find(name);
    // An absent name is an error return and leaves the caller's variant as it was.
    if (it == values.end()) return E_INVALIDARG;
    // VariantCopy clears the target first and duplicates a string, so the caller must pass an
    // initialised variant and then owns a copy independent of the bag.
    return VariantCopy(var, it->second.get());
  }
  HRESULT Write(LPCOLESTR name, VARIANT* var) override {
    // A second write under the same name replaces the first.
    values[name] = Variant(*var);
    return S_OK;
  }
};

// Builds an object on a fake box and keeps a raw pointer to that box, so a test can act through
// COM on one side and look at or drive the box on the other.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeBox>();
    // Taken before the move below, after which the unique_ptr no longer holds the box.
    box = fake.get();
    object = kelvane::ScrivoraObject::create(std::move(fake),
                                             std::make_unique<scrivora::testing::IdleDialog>());
    dispatch = object.query<IDispatch>(IID_IDispatch);
    ASSERT_TRUE(dispatch);
  }

  // Connects a sink to the point for iid and returns the cookie that Unadvise needs. The point is
  // appended to points, so a test can find it again by the order of its advise calls.
  DWORD advise(const IID& iid, Sink& sink) {
    auto cpc = object.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(cpc->FindConnectionPoint(iid, point.put()), S_OK);
    DWORD cookie = 0;
    // The cast is needed because Sink reaches IUnknown through two bases. By the COM contract the
    // point then queries this pointer for its own outgoing interface.
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
    points.push_back(point);
    return cookie;
  }

  // Resolves a name through the object's main IDispatch. A failed lookup is recorded but does not
  // stop the test, and the id returned is then not meaningful.
  DISPID id_of(const char16_t* name) {
    DISPID id = 0;
    // GetIDsOfNames takes non-const strings, hence the cast on a literal.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }

  // Writes a property by name with a single argument. An indexed property such as SelTabs
  // therefore lacks its index here, which one test uses on purpose.
  HRESULT put(const char16_t* name, Variant value, EXCEPINFO* info = nullptr) {
    // Automation requires the new value of a property put to be a named argument with this id, so
    // cArgs and cNamedArgs are both 1.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{value.get(), &named, 1, 1};
    return dispatch->Invoke(id_of(name), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, info,
                            nullptr);
  }

  // Declared before the object, which releases them when it goes.
  Sink first, second, failing;
  Site site;
  // Belongs to the object, so it is valid just as long as the object lives.
  FakeBox* box = nullptr;
  ComPtr<IUnknown> object;
  ComPtr<IDispatch> dispatch;
  std::vector<ComPtr<IConnectionPoint>> points;
};

TEST_F(ObjectTest, DualVtableReachesTheControl) {
  auto dual = object.query<IUnknown>(kelvane::IID__Scrivora);
  ASSERT_TRUE(dual);
  // A COM pointer leads to an object whose first word is the vtable pointer, so one dereference
  // gives the slot array. The functions are then called with the interface pointer as an explicit
  // first argument.
  auto slots = *reinterpret_cast<const VtableSlot* const*>(dual.get());
  // Text is the 13th property: get at 7 + 2 * 12, put after it.
  auto get_text = reinterpret_cast<HRESULT (*)(void*, BSTR*)>(slots[31]);
  auto put_text = reinterpret_cast<HRESULT (*)(void*, BSTR)>(slots[32]);
  Bstr in(u"hello");
  ASSERT_EQ(put_text(dual.get(), in.get()), S_OK);
  EXPECT_EQ(box->text, u"hello");
  Bstr out;
  ASSERT_EQ(get_text(dual.get(), out.put()), S_OK);
  EXPECT_EQ(out.view(), u"hello");

  // Methods follow the 70 property slots: SetCursorPosition is the 17th method.
  auto set_position = reinterpret_cast<HRESULT (*)(void*, LONG*)>(slots[7 + 70 + 16]);
  // Passed by address, as the methods' parameters are by reference.
  LONG position = 3;
  ASSERT_EQ(set_position(dual.get(), &position), S_OK);
  EXPECT_EQ(box->sel_start, 3);

  // The first slots are IUnknown's: the same object.
  ComPtr<IUnknown> identity;
  ASSERT_EQ(dual->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
  // COM identity holds only for IUnknown pointers. Two other interface pointers of one object may
  // differ.
  EXPECT_EQ(identity.get(), object.get());
}

TEST_F(ObjectTest, TypeInfoOfTheDispatchAnswersNamesAndInvokes) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.put()), S_OK);
  // The first name is the member, the next ones are its parameters. The odd casing shows that
  // neither lookup depends on case.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"seltabs"), const_cast<LPOLESTR>(u"ELEMENT")};
  MEMBERID ids[2] = {};
  ASSERT_EQ(info->GetIDsOfNames(names, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 0x68030003);
  // A parameter's id is its position, so Element, the first, is 0.
  EXPECT_EQ(ids[1], 0);

  box->text = u"through type info";
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant text;
  // ITypeInfo::Invoke needs the instance to call on, here the object's dispatch pointer.
  // 0x68030016 is Text.
  ASSERT_EQ(info->Invoke(dispatch.get(), 0x68030016, DISPATCH_PROPERTYGET, &none, text.put(),
                         nullptr, nullptr),
            S_OK);
  EXPECT_EQ(text.to_string(), u"through type info");
}

TEST_F(ObjectTest, EventsReachEverySinkWithByReferenceArguments) {
  std::vector<std::string> order;
  // Declared ahead of the handler that captures it by reference. The value is filled in by the
  // last advise and read when the event arrives.
  DWORD second_cookie = 0;
  first.on_event = [&](DISPID id, DISPPARAMS* p) {
    order.push_back("first");
    EXPECT_EQ(id, 5);  // KeyPress
    EXPECT_EQ(p->cArgs, 1u);
    // The argument points to the raiser's SHORT, so writing through piVal changes that variable.
    EXPECT_EQ(p->rgvarg[0].vt, VT_BYREF | VT_I2);
    *p->rgvarg[0].piVal = 0;
    return S_OK;
  };
  failing.on_event = [&](DISPID, DISPPARAMS*) {
    order.push_back("failing");
    // A failing sink must not keep the event from the one connected after it.
    return E_FAIL;
  };
  second.on_event = [&](DISPID, DISPPARAMS*) {
    order.push_back("second");
    // Index 2 is the third advise below. Changing the order of those calls would send this cookie
    // to another entry.
    points[2]->Unadvise(second_cookie);  // unadvises itself mid-event
    return S_OK;
  };
  advise(kelvane::DIID___Scrivora, first);
  advise(kelvane::DIID___Scrivora, failing);
  second_cookie = advise(kelvane::DIID___Scrivora, second);

  SHORT key = 'a';
  box->raise_key_press(key);
  // The first sink's write has come back to the raiser: 'a' became 0.
  EXPECT_EQ(key, 0);
  box->raise_key_press(key);
  // Three calls for the first event and two for the next, since the third sink left during the
  // first. Calls follow the order of connection.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "failing", "second", "first", "failing"}));
}

// Covers a handler that drops the test's references while the box is still raising. Destruction
// has to wait, because control returns through the box and the control after the handler ends.
TEST_F(ObjectTest, SinkMayReleaseTheLastReferenceDuringAnEvent) {
  first.on_event = [&](DISPID, DISPPARAMS* p) {
    *p->rgvarg[0].piVal = 0;
    // Both pointers must go, as either would keep the object. The reference in points does not, as
    // the final count shows.
    dispatch.reset();
    object.reset();
    return S_OK;
  };
  advise(kelvane::DIID___Scrivora, first);
  // The count is shared beyond this object, so the test compares differences and not fixed
  // numbers.
  const long alive = kelvane::ScrivoraObject::live_objects();
  SHORT key = 'a';
  box->raise_key_press(key);  // the box and the control outlive the event
  EXPECT_EQ(key, 0);
  // Still counted: the last release only set the object aside.
  EXPECT_EQ(kelvane::ScrivoraObject::live_objects(), alive);
  // Performs the delayed destruction. The box pointer is dead from here on.
  kelvane::ScrivoraObject::bury_released();
  EXPECT_EQ(kelvane::ScrivoraObject::live_objects(), alive - 1);
}

TEST_F(ObjectTest, AcceptedWriteNotifiesSiteAndPropertySinks) {
  auto control = object.query<container::IScrivoraControl>(container::IID_IScrivoraControl);
  ASSERT_EQ(control->SetSite(&site), S_OK);
  Sink& sink = first;
  advise(IID_IPropertyNotifySink, sink);

  ASSERT_EQ(put(u"text", Variant::from_string(u"abc")), S_OK);
  // SelTabs needs an Element beside the value, so the call fails before a write. The checks below
  // show that it notified nobody.
  ASSERT_EQ(put(u"SelTabs", Variant::from_i4(0)), DISP_E_BADPARAMCOUNT);
  // The name was given as "text", but the site hears the declared spelling.
  EXPECT_EQ(site.changed, (std::vector<std::u16string>{u"Text"}));
  EXPECT_EQ(sink.changed, (std::vector<DISPID>{0x68030016}));

  // The layout reads the site's extent.
  ASSERT_EQ(control->OnInitialize(), S_OK);
  EXPECT_EQ(box->width, 1000);
  EXPECT_EQ(box->height, 500);
  // A width of zero is taken as the site's answer and not replaced by the designed size.
  site.width = 0;
  ASSERT_EQ(control->OnResize(), S_OK);
  EXPECT_EQ(box->width, 0);
  // Detaching the site makes the next layout fall back to the designed size.
  ASSERT_EQ(control->SetSite(nullptr), S_OK);
  ASSERT_EQ(control->OnResize(), S_OK);
  EXPECT_EQ(box->width, scrivora::DesignedWidth);
  EXPECT_EQ(box->height, scrivora::DesignedHeight);
}

TEST_F(ObjectTest, RefusedWriteIsAnExceptionAndNotifiesNothing) {
  object.query<container::IScrivoraControl>(container::IID_IScrivoraControl)->SetSite(&site);
  box->fail_on("BorderStyle");
  // Zeroed so that strings the call leaves unset stay null, which SysFreeString accepts.
  EXCEPINFO info{};
  EXPECT_EQ(put(u"BorderStyle", Variant::from_i4(1), &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_FAIL);
  // The caller of Invoke owns the strings in EXCEPINFO.
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  EXPECT_TRUE(site.changed.empty());
}

TEST_F(ObjectTest, CategoriesClassInfoAndPersistence) {
  auto categories = object.query<ICategorizeProperties>(IID_ICategorizeProperties);
  ASSERT_TRUE(categories);
  // One property from each of five categories, so a mapping that returned one constant would fail.
  const std::pair<DISPID, PROPCAT> rows[] = {{0x68030022, PROPCAT_Behavior},
                                             {0x68030021, PROPCAT_Misc},
                                             {0x68030020, PROPCAT_Appearance},
                                             {0x6803001C, PROPCAT_Font},
                                             {0x68030016, PROPCAT_Text}};
  for (const auto& [id, expected] : rows) {
    // Reset for each row, so an answer left over from the row before cannot pass.
    PROPCAT c = 0;
    EXPECT_EQ(categories->MapPropertyToCategory(id, &c), S_OK);
    EXPECT_EQ(c, expected);
  }
  PROPCAT c = 0;
  EXPECT_EQ(categories->MapPropertyToCategory(0x68030013, &c), E_INVALIDARG);  // SelBold
  Bstr name;
  ASSERT_EQ(categories->GetCategoryName(PROPCAT_Appearance, 0, name.put()), S_OK);
  EXPECT_EQ(name.view(), u"Appearance");

  auto class_info = object.query<IProvideClassInfo>(IID_IProvideClassInfo);
  ComPtr<ITypeInfo> info;
  // Yields the coclass's type information, unlike GetTypeInfo on the dispatch, which describes an
  // interface.
  ASSERT_EQ(class_info->GetClassInfo(info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kelvane::CLSID_Scrivora);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  // The attribute block belongs to the type information and goes back through it, after its last
  // use.
  info->ReleaseTypeAttr(attr);

  auto persist = object.query<IPersistPropertyBag>(IID_IPersistPropertyBag);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kelvane::CLSID_Scrivora);
  EXPECT_EQ(persist->InitNew(), S_OK);
  EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);

  // Save and Load go to the control's persistence: a saved Text comes back in another.
  box->text = u"kept";
  MapBag bag;
  ASSERT_EQ(persist->Save(&bag, 1, 1), S_OK);
  // If Text had not been saved, operator[] would insert a default Variant and the comparison would
  // fail.
  EXPECT_EQ(bag.values[u"Text"], Variant::from_string(u"kept"));
  auto fresh = std::make_unique<FakeBox>();
  // A second box shows that the text travelled through the bag and not through shared state.
  FakeBox* other_box = fresh.get();
  auto other = kelvane::ScrivoraObject::create(std::move(fresh),
                                               std::make_unique<scrivora::testing::IdleDialog>());
  ASSERT_EQ(other.query<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(&bag, nullptr), S_OK);
  EXPECT_EQ(other_box->text, u"kept");
}

// _ScrivoraArrange is a second dual interface: its own vtable, its own names and
// invocation through its own IDispatch, and the object's identity, notifications and
// categories; _Scrivora does not learn its names.
// A host's view finds what to draw through the control's window, which is the box's.
TEST_F(ObjectTest, OleWindowIsTheBoxsWindow) {
  auto window = object.query<IOleWindow>(IID_IOleWindow);
  ASSERT_TRUE(window);
  HWND hwnd = 0;
  EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, box->hwnd);
  EXPECT_EQ(window->GetWindow(nullptr), E_POINTER);
  EXPECT_EQ(window->ContextSensitiveHelp(1), E_NOTIMPL);
  // A box that fails to answer leaves no window behind.
  box->fail_on("hWnd.get");
  // A non-zero start shows that the failing call itself clears the handle.
  hwnd = 7;
  EXPECT_NE(window->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, 0u);
}

// Checks the second interface by vtable and by name, and that its writes reach the same site and
// property sink as those of the main interface.
TEST_F(ObjectTest, ArrangeInterfaceHasItsOwnVtableAndDispatch) {
  // Site and sink are attached before the first write, so the vtable put below is recorded as
  // well.
  object.query<container::IScrivoraControl>(container::IID_IScrivoraControl)->SetSite(&site);
  advise(IID_IPropertyNotifySink, first);
  auto arrange = object.query<IDispatch>(kelvane::IID__ScrivoraArrange);
  ASSERT_TRUE(arrange);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(arrange->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
  EXPECT_EQ(identity.get(), object.get());

  // Vtable: each property's get then its put after the seven IDispatch slots.
  auto slots = *reinterpret_cast<const VtableSlot* const*>(arrange.get());
  // 11 is 7 + 2 * 2, the get of the third property; its put follows in 12.
  auto get_keep_case = reinterpret_cast<HRESULT (*)(void*, VARIANT_BOOL*)>(slots[11]);
  auto put_keep_case = reinterpret_cast<HRESULT (*)(void*, VARIANT_BOOL)>(slots[12]);
  ASSERT_EQ(put_keep_case(arrange.get(), 1), S_OK);  // any non-zero value is True
  // Starts as False, so the check below shows that the get wrote True, which is -1 and not the 1
  // passed in.
  VARIANT_BOOL value = 0;
  ASSERT_EQ(get_keep_case(arrange.get(), &value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);

  // Late binding through the interface's own IDispatch.
  struct Row {
    const char16_t* name;
    DISPID id;
  };
  const Row rows[] = {{u"arrangewholewords", 0x68040002},
                      {u"ArrangeWordOnly", 0x68040001},
                      {u"ArrangeKeepCase", 0x68040000}};
  for (const Row& row : rows) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(row.name)};
    DISPID id = 0;
    ASSERT_EQ(arrange->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, row.id);
    // The same name through the main interface must fail, which keeps the two sets of names apart.
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    PROPCAT category = 0;
    // Categories are asked of the object as a whole, so this one service answers for ids of both
    // interfaces.
    EXPECT_EQ(object.query<ICategorizeProperties>(IID_ICategorizeProperties)
                  ->MapPropertyToCategory(row.id, &category),
              S_OK);
    EXPECT_EQ(category, PROPCAT_Behavior);
  }
  LPOLESTR arrange_words[] = {const_cast<LPOLESTR>(u"ArrangeWords")};
  DISPID id = 0;
  // The separation holds the other way too: the main interface's ArrangeWords is unknown here.
  EXPECT_EQ(arrange->GetIDsOfNames(GUID_NULL, arrange_words, 1, 0, &id), DISP_E_UNKNOWNNAME);

  // Drops calls recorded so far, so the emptiness check below covers just the late-bound put and
  // get.
  box->calls.clear();
  Variant on = Variant::from_bool(true);
  DISPID named = DISPID_PROPERTYPUT;
  // Built by hand because the fixture's helper, hidden by this name, writes through the main
  // dispatch.
  DISPPARAMS put{on.get(), &named, 1, 1};
  ASSERT_EQ(arrange->Invoke(0x68040002, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                            nullptr),
            S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant read;
  ASSERT_EQ(arrange->Invoke(0x68040002, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, read.put(),
                            nullptr, nullptr),
            S_OK);
  EXPECT_EQ(read, Variant::from_bool(true));
  // Setting a switch neither runs the pass nor touches the box.
  EXPECT_TRUE(box->calls.empty());
  // The first entry came from the vtable put and the second from Invoke, so both routes notify.
  EXPECT_EQ(site.changed, (std::vector<std::u16string>{u"ArrangeKeepCase", u"ArrangeWholeWords"}));
  EXPECT_EQ(first.changed, (std::vector<DISPID>{0x68040000, 0x68040002}));

  // Its type information is its own interface's, with the help strings.
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(arrange->GetTypeInfo(0, 0, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kelvane::IID__ScrivoraArrange);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  info->ReleaseTypeAttr(attr);
  Bstr doc;
  ASSERT_EQ(info->GetDocumentation(0x68040001, nullptr, doc.put(), nullptr, nullptr), S_OK);
  EXPECT_NE(doc.view().find(u"formatting ends with the word"), std::u16string_view::npos);
}

}  // namespace
