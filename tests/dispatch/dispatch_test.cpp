// Invoke and GetIDsOfNames over a small declared interface, and the dual vtable produced
// from the same rows.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ole/dispatch_vtable.h"
#include "platform/ole/error_info.h"
#include "tests/dispatch/widget.h"

namespace {

using namespace ole;
using widget::Widget;

// Calls the members of a small Widget by two routes, through dispatch_invoke with packed arguments
// and through raw vtable slots, and checks results, write-back and errors. The invoke helper turns
// a plain argument list into DISPPARAMS and returns what came out in a Call; tests that need
// by-reference or named arguments build the structure themselves. Call starts arg_err at 9999, a
// value no test expects as an argument index, so an untouched field can be recognised. Strings in
// a filled EXCEPINFO belong to the caller and are released with free_info.
struct Call {
  HRESULT hr;
  Variant result;
  EXCEPINFO info{};
  UINT arg_err = 9999;
};

// Args in declaration order; reversed into DISPPARAMS as a caller would.
Call invoke(Widget& w, DISPID id, WORD flags, std::vector<Variant> args, bool put_named = false) {
  // These are bitwise copies that own nothing. The Variants in args keep the strings alive until
  // the call is over, so rg must not be cleared.
  std::vector<VARIANT> rg;
  for (auto it = args.rbegin(); it != args.rend(); ++it) rg.push_back(*it->get());
  // For a put the value, declared last, is rg[0], where DISPID_PROPERTYPUT names it.
  DISPID named = DISPID_PROPERTYPUT;
  // A put passes exactly one named argument, and its name applies to rg[0]; the arguments after it
  // stay positional.
  DISPPARAMS p{rg.data(), put_named ? &named : nullptr, static_cast<UINT>(rg.size()),
               put_named ? 1u : 0u};
  Call c;
  c.hr = dispatch_invoke(widget::decl, &w, id, flags, &p, c.result.put(), &c.info, &c.arg_err);
  return c;
}

// Must run once per filled structure, since it leaves the pointers as they were. SysFreeString
// accepts null.
void free_info(EXCEPINFO& e) {
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrSource);
}

TEST(Dispatch, InvokeRefusesBadCalls) {
  struct Row {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<Variant> args;
    bool put_named;
    HRESULT expected;
    UINT arg_err;  // 9999: untouched
  };
  // Id 1 is Count, 10 is Add with the parameters A and B, and 12 is a method without arguments.
  // Only rows with a type mismatch expect an argument index.
  const Row rows[] = {
      {"unknown id", 99, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, 9999},
      {"too many",
       10,
       DISPATCH_METHOD,
       {Variant::from_i4(1), Variant::from_i4(2), Variant::from_i4(3)},
       false,
       DISP_E_BADPARAMCOUNT,
       9999},
      {"too few", 10, DISPATCH_METHOD, {Variant::from_i4(1)}, false, DISP_E_BADPARAMCOUNT, 9999},
      {"put without named arg",
       1,
       DISPATCH_PROPERTYPUT,
       {Variant::from_i4(1)},
       false,
       DISP_E_PARAMNOTFOUND,
       9999},
      {"putref on a let property",
       1,
       DISPATCH_PROPERTYPUTREF,
       {Variant::from_i4(1)},
       true,
       DISP_E_MEMBERNOTFOUND,
       9999},
      // "A" is the second-last in DISPPARAMS, so index 1; "B" is index 0.
      {"mismatch first",
       10,
       DISPATCH_METHOD,
       {Variant::from_string(u"x"), Variant::from_i4(2)},
       false,
       DISP_E_TYPEMISMATCH,
       1},
      {"mismatch second",
       10,
       DISPATCH_METHOD,
       {Variant::from_i4(2), Variant::from_string(u"x")},
       false,
       DISP_E_TYPEMISMATCH,
       0},
      {"missing required",
       10,
       DISPATCH_METHOD,
       {Variant::from_error(DISP_E_PARAMNOTFOUND), Variant::from_i4(2)},
       false,
       DISP_E_PARAMNOTOPTIONAL,
       9999},
      {"put value mismatch",
       1,
       DISPATCH_PROPERTYPUT,
       {Variant::from_string(u"many")},
       true,
       DISP_E_TYPEMISMATCH,
       0},
      {"get on a method-only id", 12, DISPATCH_PROPERTYGET, {}, false, DISP_E_MEMBERNOTFOUND, 9999},
  };
  for (const Row& r : rows) {
    // A new Widget per row keeps its count at 0, so the last check shows that a refused call did
    // not change it.
    Widget w;
    Call c = invoke(w, r.id, r.flags, r.args, r.put_named);
    EXPECT_EQ(c.hr, r.expected) << r.what;
    EXPECT_EQ(c.arg_err, r.arg_err) << r.what;
    EXPECT_EQ(w.count, 0) << r.what;
  }
}

TEST(Dispatch, CoercesArgumentsAndAcceptsGetAsMethod) {
  Widget w;
  // "41" and 1.5 (half to even: 2) are coerced to Long.
  Call c = invoke(w, 10, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                  {Variant::from_string(u"41"), Variant::from_r8(1.5)});
  ASSERT_EQ(c.hr, S_OK);
  EXPECT_EQ(c.result.to_i4(), 43);

  ASSERT_EQ(invoke(w, 1, DISPATCH_PROPERTYPUT, {Variant::from_bool(true)}, true).hr, S_OK);
  // True becomes -1 when coerced to Long, not 1.
  EXPECT_EQ(w.count, -1);
  // Both flags together are what a caller sends when it cannot tell a property from a method; the
  // getter answers all the same.
  Call get = invoke(w, 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(get.hr, S_OK);
  EXPECT_EQ(get.result.vt(), VT_I4);
  EXPECT_EQ(get.result.to_i4(), -1);
}

TEST(Dispatch, ByReferenceWritesBackOnlyIntoByRefOfDeclaredType) {
  Widget w;
  LONG n = 5;
  BSTR text = SysAllocString(u"hi");
  VARIANT rg[2];
  // DISPPARAMS runs backwards, so the first parameter sits at index 1 and the last at index 0.
  rg[1].vt = VT_BYREF | VT_I4;  // N
  rg[1].plVal = &n;
  rg[0].vt = VT_BYREF | VT_BSTR;  // Text
  rg[0].pbstrVal = &text;
  DISPPARAMS p{rg, nullptr, 2, 0};
  ASSERT_EQ(dispatch_invoke(widget::decl, &w, 11, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(bstr_view(text), u"hi!");
  // The member may have put a new string into text, so the current pointer is the one to free.
  SysFreeString(text);

  // A by-reference Integer for a Long parameter is coerced into a temporary: untouched.
  SHORT small = 5;
  Variant plain = Variant::from_string(u"x");
  rg[1].vt = VT_BYREF | VT_I2;
  rg[1].piVal = &small;
  // A bitwise copy that shares the string with plain. plain remains the owner, and rg[0] is not
  // cleared.
  rg[0] = *plain.get();
  ASSERT_EQ(dispatch_invoke(widget::decl, &w, 11, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(small, 5);
  EXPECT_EQ(plain.to_string(), u"x");
}

TEST(Dispatch, IndexedPropertyTakesIndexByReference) {
  Widget w;
  // The index comes first and the value last, so after the reversal the Null is in rg[0], as a put
  // requires.
  ASSERT_EQ(invoke(w, 3, DISPATCH_PROPERTYPUT, {Variant::from_i2(2), Variant::null()}, true).hr,
            S_OK);
  EXPECT_TRUE(w.items[2].is_null());
  SHORT index = 2;
  VARIANT arg;
  arg.vt = VT_BYREF | VT_I2;
  arg.piVal = &index;
  DISPPARAMS p{&arg, nullptr, 1, 0};
  Variant out;
  ASSERT_EQ(
      dispatch_invoke(widget::decl, &w, 3, DISPATCH_PROPERTYGET, &p, out.put(), nullptr, nullptr),
      S_OK);
  EXPECT_TRUE(out.is_null());
  // The getter changed its index argument from 2 to 102. The caller's variable is an Integer like
  // the declared parameter, so the change reaches it.
  EXPECT_EQ(index, 102);
}

TEST(Dispatch, MemberErrorBecomesException) {
  Widget w;
  Call c = invoke(w, 12, DISPATCH_METHOD, {});
  // The call itself reports only that an exception occurred; the member's own code travels in
  // scode, with wCode left at 0.
  EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(c.info.scode, CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(c.info.wCode, 0);
  EXPECT_EQ(bstr_view(c.info.bstrDescription), u"Invalid property value");
  EXPECT_EQ(bstr_view(c.info.bstrSource), u"Widget");
  free_info(c.info);

  // Index 7 is refused inside the member and not during argument checking, so it too arrives as an
  // exception.
  Call bad_index = invoke(w, 3, DISPATCH_PROPERTYGET, {Variant::from_i2(7)});
  EXPECT_EQ(bad_index.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(bad_index.info.scode, CTL_E_INVALIDPROPERTYARRAYINDEX);
  free_info(bad_index.info);
}

TEST(Dispatch, OptionalParameterMayBeLeftOut) {
  Widget w;
  // The member returns -1 when its second argument is left out and the first argument, 4, when it
  // gets Null, so an omitted value and Null stay distinct.
  EXPECT_EQ(invoke(w, 13, DISPATCH_METHOD, {Variant::from_i4(4)}).result.to_i4(), -1);
  EXPECT_EQ(invoke(w, 13, DISPATCH_METHOD, {Variant::from_i4(4), Variant::null()}).result.to_i4(),
            4);
}

TEST(Dispatch, NamesAreCaseInsensitiveAndIncludeParameters) {
  struct Row {
    // The first name is the member and the others are its parameters. Their ids are positions in
    // declaration order, so B gives 1 and A gives 0 in whatever order they are asked for.
    std::vector<const char16_t*> names;
    HRESULT expected;
    std::vector<DISPID> ids;
  };
  const Row rows[] = {
      {{u"count"}, S_OK, {1}},
      {{u"ADD", u"b", u"A"}, S_OK, {10, 1, 0}},
      {{u"item", u"index"}, S_OK, {3, 0}},
      {{u"Add", u"C"}, DISP_E_UNKNOWNNAME, {10, DISPID_UNKNOWN}},
      {{u"Nope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
  };
  for (const Row& r : rows) {
    std::vector<LPOLESTR> names;
    // The interface takes non-const string pointers, hence the cast.
    for (auto n : r.names) names.push_back(const_cast<LPOLESTR>(n));
    std::vector<DISPID> ids(names.size());
    EXPECT_EQ(dispatch_ids_of_names(widget::decl, names.data(), static_cast<UINT>(names.size()),
                                    ids.data()),
              r.expected);
    EXPECT_EQ(ids, r.ids);
  }
}

TEST(Dispatch, NamedArgumentsByParameterPosition) {
  Widget w;
  // The temporaries are gone after this line, which is harmless for integers because their raw
  // form holds no pointer.
  VARIANT rg[2] = {Variant::from_i4(1).raw(), Variant::from_i4(20).raw()};
  // named[i] gives the parameter position of rg[i]. Both arguments are named, so none is matched
  // by its place in the array.
  DISPID named[2] = {1, 0};  // B = 1, A = 20
  DISPPARAMS p{rg, named, 2, 2};
  Variant out;
  ASSERT_EQ(dispatch_invoke(widget::decl, &w, 10, DISPATCH_METHOD, &p, out.put(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(out.to_i4(), 21);
}

// The vtable's slots, called as a C client would through the interface pointer.
TEST(DualVtable, SlotsFollowRowsAndWriteBack) {
  Widget w;
  // The address of view acts as the interface pointer, and through it a slot finds the Widget.
  VtableView view{nullptr, &w, nullptr};
  view.vtbl = dual_vtable<widget::funcs>();
  auto slots = static_cast<const VtableSlot*>(view.vtbl);
  // Count: get 7, put 8; Name: 9, 10; Item: 11, 12; Add 13; Bump 14; Fail 15.
  auto put_count = reinterpret_cast<HRESULT (*)(VtableView*, LONG)>(slots[8]);
  // Numbering starts at 7 because the three IUnknown and four IDispatch methods come first. The
  // casts are unchecked, so each signature has to match its slot exactly.
  auto get_count = reinterpret_cast<HRESULT (*)(VtableView*, LONG*)>(slots[7]);
  auto put_name = reinterpret_cast<HRESULT (*)(VtableView*, BSTR)>(slots[10]);
  auto get_name = reinterpret_cast<HRESULT (*)(VtableView*, BSTR*)>(slots[9]);
  auto put_item = reinterpret_cast<HRESULT (*)(VtableView*, SHORT*, VARIANT)>(slots[12]);
  auto add = reinterpret_cast<HRESULT (*)(VtableView*, LONG, LONG, LONG*)>(slots[13]);
  auto bump = reinterpret_cast<HRESULT (*)(VtableView*, LONG*, BSTR*)>(slots[14]);
  auto fail = reinterpret_cast<HRESULT (*)(VtableView*)>(slots[15]);

  ASSERT_EQ(put_count(&view, 12), S_OK);
  LONG n = 0;
  ASSERT_EQ(get_count(&view, &n), S_OK);
  EXPECT_EQ(n, 12);
  // A missing result pointer is reported as an error code and not written through.
  EXPECT_EQ(get_count(&view, nullptr), E_POINTER);

  BSTR in = SysAllocString(u"abc");
  ASSERT_EQ(put_name(&view, in), S_OK);
  // Freed before the name is read back, so the check below passes only if the Widget made its own
  // copy.
  SysFreeString(in);
  BSTR out = nullptr;
  ASSERT_EQ(get_name(&view, &out), S_OK);
  EXPECT_EQ(bstr_view(out), u"abc");
  SysFreeString(out);

  SHORT index = 1;
  // The temporary Variant lives until the call has returned, so the argument passed by value is
  // valid throughout.
  ASSERT_EQ(put_item(&view, &index, *Variant::from_r4(2.5f).get()), S_OK);
  EXPECT_EQ(w.items[1], Variant::from_r4(2.5f));

  LONG sum = 0;
  ASSERT_EQ(add(&view, 2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);

  LONG counter = 1;
  BSTR text = SysAllocString(u"x");
  ASSERT_EQ(bump(&view, &counter, &text), S_OK);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(bstr_view(text), u"x!");
  SysFreeString(text);

  // A failure leaves an error object for callers that get only the HRESULT.
  view.iid = widget::iid;
  // A slot returns the member's own code, where dispatch_invoke would return DISP_E_EXCEPTION. The
  // iid is set before the call so that the error object can name the interface.
  EXPECT_EQ(fail(&view), CTL_E_INVALIDPROPERTYVALUE);
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(GetErrorInfo(0, error.put()), S_OK);
  Bstr description;
  ASSERT_EQ(error->GetDescription(description.put()), S_OK);
  EXPECT_EQ(description.view(), u"Invalid property value");
  GUID guid{};
  ASSERT_EQ(error->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, widget::iid);
  EXPECT_EQ(GetErrorInfo(0, error.put()), S_FALSE);  // handed over once
}

TEST(Categories, ComeFromPropertyRows) {
  // Only id 1 has a category here; id 10, a method, gives PROPCAT_Nil just as id 2 does.
  EXPECT_EQ(dispatch_category(widget::decl, 1), PROPCAT_Behavior);
  EXPECT_EQ(dispatch_category(widget::decl, 2), PROPCAT_Nil);
  EXPECT_EQ(dispatch_category(widget::decl, 10), PROPCAT_Nil);
}

}  // namespace
