// The standard font object through IFont, IDispatch, its notification point and the
// property bag.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/font/font.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"

namespace {

using namespace ole;

// Sets attributes on fonts from font::make_font through one interface and reads them back through
// another, mostly with font::describe, which gathers them into a FontDesc. The put and get helpers
// wrap a single Invoke call for the dispatch tests, while as_font switches the same object to its
// IFont side. RecordingSink and MemoryBag play the container's part for notifications and
// persistence; both live on the stack, so their Release must not delete them.
ComPtr<IFont> as_font(const ComPtr<IFontDisp>& disp) {
  return disp.query<IFont>(IID_IFont);
}

// Automation passes the new value of a property as a named argument, so the one value is labelled
// DISPID_PROPERTYPUT and both counts are 1. The HRESULT is returned unchecked so that tests can
// expect refusals, and info is only needed to see the details of an exception.
HRESULT put(IDispatch* d, DISPID id, Variant value, EXCEPINFO* info = nullptr) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{value.get(), &named, 1, 1};
  return d->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, info,
                   nullptr);
}

// Reads a property with no arguments. The HRESULT goes to check and not to the caller, so this
// suits only reads that are expected to succeed.
Variant get(IDispatch* d, DISPID id) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  check(d->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.put(),
                  nullptr, nullptr));
  return result;
}

TEST(FontObject, AttributesThroughIFont) {
  auto disp = font::make_font({});
  auto f = as_font(disp);
  ASSERT_TRUE(f);
  // The temporary string is gone after this statement, so the later reads work only if the font
  // keeps its own copy of the name.
  ASSERT_EQ(f->put_Name(Bstr(u"Tahoma").get()), S_OK);
  // CY counts ten-thousandths, so 82500 is 8.25 points.
  ASSERT_EQ(f->put_Size(CY{82500}), S_OK);
  // These setters take a BOOL, where any nonzero value means true; -1 is the form automation uses.
  ASSERT_EQ(f->put_Italic(-1), S_OK);
  ASSERT_EQ(f->put_Underline(-1), S_OK);
  ASSERT_EQ(f->put_Strikethrough(-1), S_OK);
  ASSERT_EQ(f->put_Charset(204), S_OK);
  font::FontDesc d = font::describe(disp.get());
  EXPECT_EQ(d.name, u"Tahoma");
  EXPECT_EQ(d.size.int64, 82500);
  EXPECT_TRUE(d.italic && d.underline && d.strikethrough);
  EXPECT_FALSE(d.bold);
  EXPECT_EQ(d.charset, 204);

  Bstr name;
  ASSERT_EQ(f->get_Name(name.put()), S_OK);
  EXPECT_EQ(name.view(), u"Tahoma");
  // A negative size is refused with the control error itself; through Invoke the same refusal is
  // wrapped in DISP_E_EXCEPTION.
  EXPECT_EQ(f->put_Size(CY{-1}), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(f->get_Name(nullptr), E_POINTER);
}

// Each row puts a value of some automation type by DISPID and reads back the
// attribute, coerced to the property's own type.
TEST(FontObject, AttributesThroughDispatchWithCoercion) {
  struct Row {
    const char* what;
    DISPID id;
    Variant value;
    Variant expected;
  };
  // The expected column has the property's own type: 12 becomes a CY of 120000, 8.25 becomes
  // 82500, and a weight or charset comes back as a 16-bit integer.
  const std::vector<Row> rows = {
      {"name", DISPID_FONT_NAME, Variant::from_string(u"Courier New"),
       Variant::from_string(u"Courier New")},
      {"size from CY", DISPID_FONT_SIZE, Variant::from_cy(CY{97500}), Variant::from_cy(CY{97500})},
      {"size from a whole number", DISPID_FONT_SIZE, Variant::from_i4(12),
       Variant::from_cy(CY{120000})},
      {"size from a double", DISPID_FONT_SIZE, Variant::from_r8(8.25), Variant::from_cy(CY{82500})},
      {"bold", DISPID_FONT_BOLD, Variant::from_bool(true), Variant::from_bool(true)},
      {"italic from text", DISPID_FONT_ITALIC, Variant::from_string(u"True"),
       Variant::from_bool(true)},
      {"underline from a number", DISPID_FONT_UNDER, Variant::from_i4(-1),
       Variant::from_bool(true)},
      {"strikethrough", DISPID_FONT_STRIKE, Variant::from_bool(true), Variant::from_bool(true)},
      {"weight", DISPID_FONT_WEIGHT, Variant::from_i4(300), Variant::from_i2(300)},
      {"charset", DISPID_FONT_CHARSET, Variant::from_i2(2), Variant::from_i2(2)},
  };
  for (const Row& row : rows) {
    // A new font for every row keeps an earlier put from making a later one pass.
    auto disp = font::make_font({});
    ASSERT_EQ(put(disp.get(), row.id, row.value), S_OK) << row.what;
    EXPECT_TRUE(get(disp.get(), row.id) == row.expected) << row.what;
  }
}

TEST(FontObject, DispatchErrors) {
  auto disp = font::make_font({});
  // A value that cannot be converted to the property's type is a fault of the call, so it has a
  // code of its own and no exception details.
  EXPECT_EQ(put(disp.get(), DISPID_FONT_SIZE, Variant::from_string(u"large")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(put(disp.get(), 99, Variant::from_i4(1)), DISP_E_MEMBERNOTFOUND);

  EXCEPINFO info{};
  // The value converts, but the property refuses it. Invoke then returns the general
  // DISP_E_EXCEPTION, and the actual reason is in info.scode.
  EXPECT_EQ(put(disp.get(), DISPID_FONT_SIZE, Variant::from_i4(-5), &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, CTL_E_INVALIDPROPERTYVALUE);
  // The caller owns the strings that Invoke leaves in EXCEPINFO. SysFreeString accepts null, so no
  // check is needed.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  EXPECT_EQ(font::describe(disp.get()).size.int64, 80000) << "a refused put changes nothing";

  Variant arg = Variant::from_i4(1);
  // One positional argument and no named one: reading a plain property takes none, so the count
  // itself is refused.
  DISPPARAMS one_arg{arg.get(), nullptr, 1, 0};
  Variant result;
  EXPECT_EQ(disp->Invoke(DISPID_FONT_BOLD, GUID_NULL, 0, DISPATCH_PROPERTYGET, &one_arg,
                         result.put(), nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);

  // The odd capital shows that names match without regard to case. The interface wants a pointer
  // to non-const characters, hence a Bstr and not a literal.
  Bstr lower(u"strikeThrough");
  LPOLESTR names[] = {lower.get()};
  DISPID id = 0;
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, DISPID_FONT_STRIKE);
  Bstr unknown(u"Colour");
  names[0] = unknown.get();
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST(FontObject, BoldAndWeightAreLinked) {
  auto disp = font::make_font({});
  auto f = as_font(disp);
  SHORT weight = 0;
  BOOL bold = 0;
  // Setting the flag moves the weight as well: true gives 700 and false gives 400.
  f->put_Bold(-1);
  f->get_Weight(&weight);
  EXPECT_EQ(weight, 700);
  f->put_Bold(0);
  f->get_Weight(&weight);
  EXPECT_EQ(weight, 400);
  struct Row {
    SHORT weight;
    bool bold;
  };
  // 600 is the first weight that counts as bold. The order takes the flag from off to on and back
  // to off, so both changes are seen.
  for (Row row : {Row{599, false}, Row{600, true}, Row{900, true}, Row{100, false}}) {
    f->put_Weight(row.weight);
    f->get_Bold(&bold);
    EXPECT_EQ(bold != 0, row.bold) << row.weight;
  }
  // A description that contradicts itself: the Bold flag wins.
  font::FontDesc desc;
  desc.bold = true;
  desc.weight = 400;
  EXPECT_EQ(font::describe(font::make_font(desc).get()).weight, 700);
}

// A sink that lists the changed DISPIDs in order of arrival. It counts references without ever
// deleting itself; refs starts at 1 for the test's own hold, so a return to 1 shows that the font
// has let go.
class RecordingSink final : public IPropertyNotifySink {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyNotifySink) {
      *ppv = this;
      // COM requires a reference for each pointer handed out; without it the matching Release
      // would take refs below the holds that really exist.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
  std::vector<DISPID> changed;
  ULONG refs = 1;
};

TEST(FontObject, NotifiesAdvisedSinks) {
  // Declared outside the block so that it outlives the font and the connection point, which hold a
  // pointer to it while advised.
  RecordingSink sink;
  {
    auto disp = font::make_font({});
    auto cpc = disp.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_TRUE(cpc);
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(IID_IPropertyNotifySink, cp.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);

    // The container lists its one point, and the point lists the advised sink.
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(cpc->EnumConnectionPoints(points.put()), S_OK);
    ComPtr<IConnectionPoint> listed;
    ULONG fetched = 0;
    ASSERT_EQ(points->Next(1, listed.put(), &fetched), S_OK);
    IID iid{};
    listed->GetConnectionInterface(&iid);
    EXPECT_TRUE(iid == IID_IPropertyNotifySink);
    // S_FALSE means that fewer items came back than were asked for, here none, so the container
    // has exactly one connection point.
    EXPECT_EQ(points->Next(1, listed.put(), &fetched), S_FALSE);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(cp->EnumConnections(connections.put()), S_OK);
    CONNECTDATA data[2]{};
    // Asking for two and getting one gives S_FALSE with fetched at 1, which shows that the sink is
    // listed once.
    ASSERT_EQ(connections->Next(2, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].pUnk, &sink);
    EXPECT_EQ(data[0].dwCookie, cookie);
    // The enumerator adds a reference to each sink it returns, and the raw CONNECTDATA does not
    // release it. Without this call refs would not be back at 1 at the end.
    data[0].pUnk->Release();
    // Dropped here because an enumerator may hold references of its own to the sinks, which would
    // spoil the final count.
    connections.reset();

    auto f = as_font(disp);
    f->put_Italic(-1);
    f->put_Bold(-1);  // Weight changes with it
    put(disp.get(), DISPID_FONT_NAME, Variant::from_string(u"Arial"));
    f->put_Weight(650);   // still bold: only Weight changed
    f->put_Size(CY{-1});  // refused: no notification
    // Four accepted changes give five notifications, since turning bold on reports Bold and then
    // Weight. 650 lies above the bold limit of 600, so it reports Weight alone.
    EXPECT_EQ(sink.changed,
              (std::vector<DISPID>{DISPID_FONT_ITALIC, DISPID_FONT_BOLD, DISPID_FONT_WEIGHT,
                                   DISPID_FONT_NAME, DISPID_FONT_WEIGHT}));

    ASSERT_EQ(cp->Unadvise(cookie), S_OK);
    // A cookie is good for one Unadvise; the second call finds no connection.
    EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    // A real change after the sink has left: the list must stay at five entries.
    f->put_Underline(-1);
    EXPECT_EQ(sink.changed.size(), 5u);
    EXPECT_EQ(sink.refs, 1u) << "unadvise released the sink";
  }
}

// A property bag in memory, as a container keeps one.
class MemoryBag final : public IPropertyBag {
 public:
  // Offers no other interface, so the font has to manage with Read and Write alone.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts do for an object on the stack, whose lifetime does not depend on references.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override {
    auto it = values.find(name);
    // This failure is how the bag says that a key is missing; Load takes it as a reason to keep
    // the current value, not to fail.
    if (it == values.end()) return E_INVALIDARG;
    // The caller's variant may already hold a value, which is released before it is replaced.
    VariantClear(var);
    it->second.copy_to(var);
    return S_OK;
  }
  HRESULT Write(LPCOLESTR name, VARIANT* var) override {
    values[name] = Variant(*var);
    return S_OK;
  }
  std::map<std::u16string, Variant> values;
};

TEST(FontObject, PropertyBagRoundTrip) {
  font::FontDesc desc;
  desc.name = u"Times New Roman";
  desc.size = CY{97500};
  desc.bold = true;
  // 800 is bold but not the 700 that the flag alone gives, so a load that let Bold override Weight
  // would be noticed.
  desc.weight = 800;
  desc.underline = true;
  desc.charset = 204;
  auto saved = font::make_font(desc);
  MemoryBag bag;
  auto persist = saved.query<IPersistPropertyBag>(IID_IPersistPropertyBag);
  ASSERT_TRUE(persist);
  // The last argument asks for all properties to be saved, so Italic and Strikethrough are
  // expected in the bag although they were never set.
  ASSERT_EQ(persist->Save(&bag, 1, 1), S_OK);
  for (const char16_t* key : {u"Name", u"Size", u"Bold", u"Italic", u"Underline", u"Strikethrough",
                              u"Weight", u"Charset"})
    EXPECT_TRUE(bag.values.count(key)) << ole::to_utf8(key);
  EXPECT_EQ(bag.values[u"Size"].vt(), VT_CY);

  auto loaded = font::make_font({});
  auto lp = loaded.query<IPersistPropertyBag>(IID_IPersistPropertyBag);
  ASSERT_EQ(lp->Load(&bag, nullptr), S_OK);
  EXPECT_EQ(as_font(loaded)->IsEqual(as_font(saved).get()), S_OK);
  EXPECT_EQ(font::describe(loaded.get()).weight, 800);

  // Missing keys keep their values; a value that cannot serve fails the load.
  MemoryBag partial;
  partial.values[u"Name"] = Variant::from_string(u"Verdana");
  auto other = font::make_font({});
  ASSERT_EQ(other.query<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(&partial, nullptr),
            S_OK);
  EXPECT_EQ(font::describe(other.get()).name, u"Verdana");
  EXPECT_EQ(font::describe(other.get()).size.int64, 80000);
  // Text that is no number cannot become a size. Unlike a missing key, a present but unusable
  // value must make the load fail.
  partial.values[u"Size"] = Variant::from_string(u"big");
  EXPECT_TRUE(
      FAILED(other.query<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(&partial, nullptr)));
}

TEST(FontObject, CloneIsIndependent) {
  auto disp = font::make_font({});
  auto f = as_font(disp);
  f->put_Name(Bstr(u"Tahoma").get());
  ComPtr<IFont> clone;
  ASSERT_EQ(f->Clone(clone.put()), S_OK);
  EXPECT_EQ(f->IsEqual(clone.get()), S_OK);
  f->put_Italic(-1);
  // S_FALSE is a success code, so a FAILED test could not tell unequal fonts from equal ones.
  EXPECT_EQ(f->IsEqual(clone.get()), S_FALSE);
  auto clone_disp = clone.query<IDispatch>(IID_IDispatch);
  EXPECT_FALSE(font::describe(clone_disp.get()).italic);
  EXPECT_EQ(font::describe(clone_disp.get()).name, u"Tahoma");
}

TEST(FontObject, OffersItsInterfacesWithOneIdentity) {
  auto disp = font::make_font({});
  ComPtr<IUnknown> identity = disp.query<IUnknown>(IID_IUnknown);
  for (const IID* iid : {&IID_IDispatch, &IID_IFontDisp, &IID_IFont, &IID_IConnectionPointContainer,
                         &IID_IPersistPropertyBag, &IID_IPersist}) {
    // p is typed as IUnknown but holds the pointer returned for *iid. Only asking it again for
    // IID_IUnknown gives the pointer that COM requires to be the same from every interface of an
    // object.
    ComPtr<IUnknown> p = disp.query<IUnknown>(*iid);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p.query<IUnknown>(IID_IUnknown) == identity);
  }
  // An interface that is not offered gives an empty pointer, so callers of query have to test the
  // result.
  EXPECT_FALSE(disp.query<IUnknown>(IID_IClassFactory));
  CLSID clsid{};
  disp.query<IPersist>(IID_IPersist)->GetClassID(&clsid);
  EXPECT_EQ(clsid.Data1, 0x0BE35203u);
}

TEST(FontObject, DescribeReadsDispatchOnlyFonts) {
  // A wrapper that forwards only IDispatch, as a font from another library might be.
  struct DispatchOnly final : IDispatch {
    explicit DispatchOnly(IDispatch* inner) : inner(inner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      // IFont is refused here, so describe has to read each attribute through Invoke.
      if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = this;
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override { return inner->GetTypeInfoCount(n); }
    HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
      return inner->GetTypeInfo(i, l, t);
    }
    HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
      return inner->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT Invoke(DISPID m, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                   UINT* a) override {
      return inner->Invoke(m, r, l, f, p, v, e, a);
    }
    // Borrowed without a reference: the font must outlive the wrapper, as it does below, where it
    // is declared first and so destroyed last.
    IDispatch* inner;
  };
  font::FontDesc desc;
  desc.name = u"Verdana";
  desc.bold = true;
  desc.strikethrough = true;
  auto real = font::make_font(desc);
  DispatchOnly wrapper(real.get());
  font::FontDesc d = font::describe(&wrapper);
  EXPECT_EQ(d.name, u"Verdana");
  EXPECT_TRUE(d.bold && d.strikethrough);
  // The weight was not set in desc; it follows from the bold flag and has to survive the reading
  // by dispatch.
  EXPECT_EQ(d.weight, 700);
  EXPECT_THROW(font::describe(nullptr), ComError);
}

}  // namespace
