// The automation coercions as a table: each row a source value, a target type and the
// expected value or failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"

namespace ole {
namespace {

// Takes the currency value already multiplied by 10000, so 12.5 is written cy(125000).
CY cy(std::int64_t scaled) {
  return CY{scaled};
}

// Fills a raw VARIANT by hand and lets the wrapper take it over. The type tag and the union member
// must agree, here VT_DATE with date.
Variant from_date(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DATE;
  v.date = d;
  return Variant::attach(v);
}

Variant from_ui1(BYTE b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI1;
  v.bVal = b;
  return Variant::attach(v);
}

// One coercion to try. A row that expects failure carries an empty expected value, which is not
// looked at.
struct Row {
  std::string name;
  Variant source;
  // Kept as a raw VARTYPE so that rows can also ask for invalid targets, such as 99 or a type
  // combined with VT_BYREF.
  VARTYPE target;
  Variant expected;  // compared when result is S_OK
  HRESULT result = S_OK;
};

Row ok(std::string name, Variant src, VARTYPE vt, Variant expected) {
  return {std::move(name), std::move(src), vt, std::move(expected), S_OK};
}
Row fails(std::string name, Variant src, VARTYPE vt, HRESULT h) {
  return {std::move(name), std::move(src), vt, Variant(), h};
}

std::vector<Row> rows() {
  using V = Variant;
  // True converts to -1 and any nonzero number to True. Empty converts to zero, False or blank
  // text, but Null fails with a type mismatch unless the target is VT_NULL or VT_EMPTY. Malformed
  // text is a type mismatch too, whereas a well-formed number too large for the target is an
  // overflow. The lowest Long is written -2147483647 - 1 because 2147483648 does not fit an int
  // before the minus is applied.
  return {
      // Floating to integer: half to even, both signs.
      ok("r8 2.5 to i4", V::from_r8(2.5), VT_I4, V::from_i4(2)),
      ok("r8 3.5 to i4", V::from_r8(3.5), VT_I4, V::from_i4(4)),
      ok("r8 -2.5 to i4", V::from_r8(-2.5), VT_I4, V::from_i4(-2)),
      ok("r8 -3.5 to i4", V::from_r8(-3.5), VT_I4, V::from_i4(-4)),
      ok("r8 0.5 to i2", V::from_r8(0.5), VT_I2, V::from_i2(0)),
      ok("r8 2.51 to i2", V::from_r8(2.51), VT_I2, V::from_i2(3)),
      ok("r4 1.5 to i2", V::from_r4(1.5f), VT_I2, V::from_i2(2)),
      // Long bounds.
      ok("r8 just below long max", V::from_r8(2147483647.4), VT_I4, V::from_i4(2147483647)),
      fails("r8 rounds past long max", V::from_r8(2147483647.5), VT_I4, DISP_E_OVERFLOW),
      ok("r8 half below long min", V::from_r8(-2147483648.5), VT_I4, V::from_i4(-2147483647 - 1)),
      fails("r8 past long min", V::from_r8(-2147483648.6), VT_I4, DISP_E_OVERFLOW),
      fails("text past long max", V::from_string(u"2147483648"), VT_I4, DISP_E_OVERFLOW),
      ok("text long min", V::from_string(u"-2147483648"), VT_I4, V::from_i4(-2147483647 - 1)),
      // Integer bounds.
      ok("i4 integer max", V::from_i4(32767), VT_I2, V::from_i2(32767)),
      fails("i4 past integer max", V::from_i4(32768), VT_I2, DISP_E_OVERFLOW),
      ok("i4 integer min", V::from_i4(-32768), VT_I2, V::from_i2(-32768)),
      fails("i4 past integer min", V::from_i4(-32769), VT_I2, DISP_E_OVERFLOW),
      fails("r8 rounds past integer max", V::from_r8(32767.5), VT_I2, DISP_E_OVERFLOW),
      ok("r8 half below integer min", V::from_r8(-32768.5), VT_I2, V::from_i2(-32768)),
      fails("i4 -1 to byte", V::from_i4(-1), VT_UI1, DISP_E_OVERFLOW),
      fails("i4 256 to byte", V::from_i4(256), VT_UI1, DISP_E_OVERFLOW),
      ok("i4 255 to byte", V::from_i4(255), VT_UI1, from_ui1(255)),
      fails("r8 infinity to i4", V::from_r8(std::numeric_limits<double>::infinity()), VT_I4,
            DISP_E_OVERFLOW),
      // Single from Long rounds to nearest.
      ok("i4 16777217 to r4", V::from_i4(16777217), VT_R4, V::from_r4(16777216.0f)),
      ok("i4 16777219 to r4", V::from_i4(16777219), VT_R4, V::from_r4(16777220.0f)),
      fails("r8 beyond single", V::from_r8(1e39), VT_R4, DISP_E_OVERFLOW),
      // Currency: four decimals, half to even.
      ok("r8 to cy half down", V::from_r8(2.00005), VT_CY, V::from_cy(cy(20000))),
      ok("r8 to cy half up", V::from_r8(2.00015), VT_CY, V::from_cy(cy(20002))),
      ok("r8 to cy negative half", V::from_r8(-2.00005), VT_CY, V::from_cy(cy(-20000))),
      ok("r8 to cy above half", V::from_r8(1.23456), VT_CY, V::from_cy(cy(12346))),
      ok("r4 font size to cy", V::from_r4(10.5f), VT_CY, V::from_cy(cy(105000))),
      ok("i4 to cy", V::from_i4(12), VT_CY, V::from_cy(cy(120000))),
      ok("text to cy", V::from_string(u"8.25"), VT_CY, V::from_cy(cy(82500))),
      fails("r8 beyond cy", V::from_r8(1e15), VT_CY, DISP_E_OVERFLOW),
      ok("cy 2.5 to i4", V::from_cy(cy(25000)), VT_I4, V::from_i4(2)),
      ok("cy 3.5 to i4", V::from_cy(cy(35000)), VT_I4, V::from_i4(4)),
      ok("cy -2.5 to i4", V::from_cy(cy(-25000)), VT_I4, V::from_i4(-2)),
      ok("cy to r8", V::from_cy(cy(123456)), VT_R8, V::from_r8(12.3456)),
      ok("cy to text", V::from_cy(cy(125000)), VT_BSTR, V::from_string(u"12.5")),
      ok("whole cy to text", V::from_cy(cy(-30000)), VT_BSTR, V::from_string(u"-3")),
      // Booleans.
      ok("i4 5 to bool", V::from_i4(5), VT_BOOL, V::from_bool(true)),
      ok("i4 0 to bool", V::from_i4(0), VT_BOOL, V::from_bool(false)),
      ok("r8 0.1 to bool", V::from_r8(0.1), VT_BOOL, V::from_bool(true)),
      ok("bool to i4", V::from_bool(true), VT_I4, V::from_i4(-1)),
      ok("bool to r8", V::from_bool(true), VT_R8, V::from_r8(-1)),
      ok("false to i2", V::from_bool(false), VT_I2, V::from_i2(0)),
      ok("bool to text", V::from_bool(true), VT_BSTR, V::from_string(u"True")),
      ok("false to text", V::from_bool(false), VT_BSTR, V::from_string(u"False")),
      // Text to Boolean and numbers.
      ok("True", V::from_string(u"True"), VT_BOOL, V::from_bool(true)),
      ok("false any case", V::from_string(u" false "), VT_BOOL, V::from_bool(false)),
      ok("#TRUE#", V::from_string(u"#TRUE#"), VT_BOOL, V::from_bool(true)),
      ok("#FALSE#", V::from_string(u"#FALSE#"), VT_BOOL, V::from_bool(false)),
      ok("numeric text to bool", V::from_string(u"-2"), VT_BOOL, V::from_bool(true)),
      ok("zero text to bool", V::from_string(u"0.0"), VT_BOOL, V::from_bool(false)),
      fails("word to bool", V::from_string(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH),
      fails("empty text to bool", V::from_string(u""), VT_BOOL, DISP_E_TYPEMISMATCH),
      ok("True to i4", V::from_string(u"True"), VT_I4, V::from_i4(-1)),
      ok("blanks around", V::from_string(u"  42\t"), VT_I4, V::from_i4(42)),
      ok("text half to even", V::from_string(u"2.5"), VT_I4, V::from_i4(2)),
      ok("text just above half", V::from_string(u"2.5000001"), VT_I4, V::from_i4(3)),
      ok("text exponent", V::from_string(u"1.5E3"), VT_I4, V::from_i4(1500)),
      ok("text with thousands", V::from_string(u"-1,234,567"), VT_I4, V::from_i4(-1234567)),
      fails("separator without digit after", V::from_string(u"12,"), VT_I4, DISP_E_TYPEMISMATCH),
      ok("text hex", V::from_string(u"&HFF"), VT_I4, V::from_i4(255)),
      ok("text to r8", V::from_string(u"-0.125"), VT_R8, V::from_r8(-0.125)),
      fails("text not a number", V::from_string(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH),
      fails("text two separators", V::from_string(u"1.2.3"), VT_R8, DISP_E_TYPEMISMATCH),
      fails("empty text to i4", V::from_string(u""), VT_I4, DISP_E_TYPEMISMATCH),
      fails("blank text to r8", V::from_string(u"   "), VT_R8, DISP_E_TYPEMISMATCH),
      fails("huge text to r8", V::from_string(u"1E400"), VT_R8, DISP_E_OVERFLOW),
      // Numbers to text: shortest round-trip digits.
      ok("r8 2.5 to text", V::from_r8(2.5), VT_BSTR, V::from_string(u"2.5")),
      ok("r8 0.1 to text", V::from_r8(0.1), VT_BSTR, V::from_string(u"0.1")),
      ok("r8 1e20 to text", V::from_r8(1e20), VT_BSTR, V::from_string(u"1E+20")),
      ok("r8 small to text", V::from_r8(1.5e-7), VT_BSTR, V::from_string(u"1.5E-07")),
      ok("r8 15 digits to text", V::from_r8(123456789012345.0), VT_BSTR,
         V::from_string(u"123456789012345")),
      ok("r8 whole to text", V::from_r8(-100), VT_BSTR, V::from_string(u"-100")),
      ok("r4 0.1 to text", V::from_r4(0.1f), VT_BSTR, V::from_string(u"0.1")),
      ok("i4 to text", V::from_i4(-42), VT_BSTR, V::from_string(u"-42")),
      ok("i2 to r8", V::from_i2(-7), VT_R8, V::from_r8(-7)),
      // Empty and Null.
      ok("empty to i4", V(), VT_I4, V::from_i4(0)),
      ok("empty to text", V(), VT_BSTR, V::from_string(u"")),
      ok("empty to bool", V(), VT_BOOL, V::from_bool(false)),
      ok("empty to cy", V(), VT_CY, V::from_cy(cy(0))),
      fails("null to i4", V::null(), VT_I4, DISP_E_TYPEMISMATCH),
      fails("null to text", V::null(), VT_BSTR, DISP_E_TYPEMISMATCH),
      fails("null to bool", V::null(), VT_BOOL, DISP_E_TYPEMISMATCH),
      fails("null to r4", V::null(), VT_R4, DISP_E_TYPEMISMATCH),
      ok("null to null", V::null(), VT_NULL, V::null()),
      ok("null to empty", V::null(), VT_EMPTY, V()),
      // Dates are doubles with a range.
      ok("date to r8", from_date(45000.25), VT_R8, V::from_r8(45000.25)),
      fails("r8 beyond dates", V::from_r8(1e7), VT_DATE, DISP_E_OVERFLOW),
      // Other kinds.
      fails("error to i4", V::from_error(DISP_E_PARAMNOTFOUND), VT_I4, DISP_E_TYPEMISMATCH),
      fails("nothing to i4", V::from_dispatch(nullptr), VT_I4, DISP_E_TYPEMISMATCH),
      fails("unknown target type", V::from_i4(1), 99, DISP_E_BADVARTYPE),
      fails("by-reference target type", V::from_i4(1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE),
  };
}

TEST(VariantConvert, TableOfCoercions) {
  for (const Row& row : rows()) {
    // Puts the row's name into any failure message below, since the rows share the same
    // assertions.
    SCOPED_TRACE(row.name);
    // A fresh, empty destination for each row is what lets the check after a failure use emptiness
    // to mean "unchanged".
    Variant out;
    HRESULT h = VariantChangeType(out.get(), row.source.get(), 0, row.target);
    EXPECT_EQ(h, row.result);
    // Values are compared only when success was both expected and returned; otherwise the code
    // comparison above has already reported the mismatch, or the row is a failure with no value to
    // compare.
    if (h == S_OK && row.result == S_OK) {
      EXPECT_TRUE(out == row.expected)
          << "got vt " << out.vt()
          << (out.vt() == VT_BSTR ? " " + to_utf8(bstr_view(out.raw().bstrVal)) : "");
    }
    if (FAILED(h)) {
      EXPECT_TRUE(out.is_empty()) << "a failed conversion leaves the destination as it was";
    }
  }
}

// A by-reference variant holds a pointer instead of a value, and the conversion has to read
// through it. Both forms are tried: a pointer to a plain LONG, and a pointer to another whole
// VARIANT.
TEST(VariantConvert, FollowsReferences) {
  LONG l = 7;
  VARIANT by_ref;
  VariantInit(&by_ref);
  by_ref.vt = VT_I4 | VT_BYREF;
  // Only the address is stored, so l must outlive by_ref.
  by_ref.plVal = &l;
  Variant out;
  ASSERT_EQ(VariantChangeType(out.get(), &by_ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(bstr_view(out.raw().bstrVal), u"7");

  Variant inner = Variant::from_string(u"12");
  VARIANT to_variant;
  VariantInit(&to_variant);
  to_variant.vt = VT_VARIANT | VT_BYREF;
  to_variant.pvarVal = inner.get();
  // Two steps happen here: the pointer leads to inner, then its text "12" is converted to an
  // Integer. The destination still holds the string "7" from the first half, so this also covers
  // replacing a destination that is in use.
  ASSERT_EQ(VariantChangeType(out.get(), &to_variant, 0, VT_I2), S_OK);
  EXPECT_EQ(out.raw().iVal, 12);
  EXPECT_EQ(bstr_view(inner.raw().bstrVal), u"12") << "the referenced value is untouched";
}

// Source and destination are the same variant, so the new value has to be worked out before the
// old string is released. Freeing the destination first would destroy the text still to be read.
TEST(VariantConvert, InPlaceReplacesTheSource) {
  Variant v = Variant::from_string(u"314");
  ASSERT_EQ(VariantChangeType(v.get(), v.get(), 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt(), VT_I4);
  EXPECT_EQ(v.raw().lVal, 314);

  Variant bad = Variant::from_string(u"x");
  // A failed conversion in place must keep the source: the variant still holds its original text
  // afterwards.
  EXPECT_EQ(VariantChangeType(bad.get(), bad.get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bstr_view(bad.raw().bstrVal), u"x");
}

TEST(VariantConvert, DecimalSeparatorComesFromTheLocale) {
  // In this locale the comma marks decimals and the point groups thousands, the reverse of
  // English. The same text "2,5" is therefore 2.5 here and 25 under LCID_ENGLISH_US.
  constexpr LCID German = 1031;
  Variant out;
  Variant comma = Variant::from_string(u"2,5");
  ASSERT_EQ(VariantChangeTypeEx(out.get(), comma.get(), German, 0, VT_R8), S_OK);
  EXPECT_EQ(out.raw().dblVal, 2.5);
  ASSERT_EQ(VariantChangeTypeEx(out.get(), comma.get(), LCID_ENGLISH_US, 0, VT_R8), S_OK);
  EXPECT_EQ(out.raw().dblVal, 25.0) << "in English the comma groups digits";
  Variant half = Variant::from_r8(2.5);
  // The locale governs writing as well as reading: 2.5 comes out with a comma.
  ASSERT_EQ(VariantChangeTypeEx(out.get(), half.get(), German, 0, VT_BSTR), S_OK);
  EXPECT_EQ(bstr_view(out.raw().bstrVal), u"2,5");
  Variant grouped = Variant::from_string(u"1.234,5");
  ASSERT_EQ(VariantChangeTypeEx(out.get(), grouped.get(), German, 0, VT_R8), S_OK);
  EXPECT_EQ(out.raw().dblVal, 1234.5);
}

// Text written for a number reads back as the same number: shortest digits are enough.
TEST(VariantConvert, NumberTextRoundTrips) {
  // The fixed seed makes each run try the same numbers, so a failure can be repeated.
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double d;
    // Copying raw bits reaches the whole range of exponents, including very small and very large
    // values, which a uniform distribution over numbers would hardly touch.
    std::memcpy(&d, &bits, sizeof d);
    // Bit patterns with all exponent bits set are infinities or NaNs. They are skipped, as a NaN
    // would not even equal itself.
    if (!std::isfinite(d)) continue;
    Variant text = Variant::from_r8(d).changed_to(VT_BSTR);
    ASSERT_EQ(text.changed_to(VT_R8).raw().dblVal, d) << to_utf8(text.to_string());
    float f;
    // Takes bits 13 to 44 of the same random word as a Single, so its sign and exponent come from
    // the middle of the double's fraction and vary independently of the double's own.
    auto half = static_cast<std::uint32_t>(bits >> 13);
    std::memcpy(&f, &half, sizeof f);
    if (!std::isfinite(f)) continue;
    Variant single = Variant::from_r4(f).changed_to(VT_BSTR);
    // The text is read back as a Single, not a Double: the shortest digits for a Single, such as
    // 0.1, identify it only among Singles.
    ASSERT_EQ(single.changed_to(VT_R4).raw().fltVal, f) << to_utf8(single.to_string());
  }
}

// An object converts through its default (DISPID_VALUE) property.
class ValueObject final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes, because the test keeps the object on the stack and reads refs
  // after the last release.
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // Answers just a property read of the default member; anything else is refused, so a
    // conversion that asked in another way would fail the test.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_BSTR;
    // The value is text, so reaching a number takes two conversions: object to "41.5", then text
    // to Long. The string belongs to whoever receives the result.
    result->bstrVal = SysAllocString(u"41.5");
    return S_OK;
  }
  // Starts at one for the test's own hold on the object, the count it must return to.
  ULONG refs = 1;
};

TEST(VariantConvert, ObjectsGoThroughTheirValueProperty) {
  // The inner block destroys v and out before the reference count is checked, which is why the
  // final expectation stands outside it.
  ValueObject object;
  {
    Variant v = Variant::from_dispatch(&object);
    // 41.5 is a tie and goes to the even neighbour, 42.
    EXPECT_EQ(v.to_i4(), 42);
    EXPECT_EQ(v.to_string(), u"41.5");
    Variant out;
    constexpr USHORT NoValueProperty = 0x1;
    // With this flag the default property is not consulted, so an object has no way to become a
    // Long.
    EXPECT_EQ(VariantChangeType(out.get(), v.get(), NoValueProperty, VT_I4), DISP_E_TYPEMISMATCH);
    // Asking for VT_UNKNOWN yields the object itself, not its value, so the pointer must be the
    // same one.
    ASSERT_EQ(VariantChangeType(out.get(), v.get(), 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.raw().punkVal, static_cast<IUnknown*>(&object));
  }
  EXPECT_EQ(object.refs, 1u) << "every reference taken was given back";
}

// The wrapper's to_ methods return the value directly and report a failed conversion by throwing
// ComError, whose code() is the HRESULT the conversion gave.
TEST(VariantConvert, WrapperThrowsTheFailure) {
  EXPECT_EQ(Variant::from_r8(2.5).to_i4(), 2);
  EXPECT_EQ(Variant::from_string(u"True").to_bool(), VARIANT_TRUE);
  EXPECT_EQ(Variant::from_i4(3).to_string(), u"3");
  try {
    Variant::null().to_i4();
    // Reached only if nothing was thrown; without it a conversion that wrongly succeeded would
    // pass unnoticed.
    FAIL() << "Null has no Long value";
  } catch (const ComError& e) {
    EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
  }
  try {
    // 70000 fits a Long but lies above 32767, so the failure is an overflow and not a type
    // mismatch.
    Variant::from_i4(70000).to_i2();
    FAIL() << "70000 is no Integer";
  } catch (const ComError& e) {
    EXPECT_EQ(e.code(), DISP_E_OVERFLOW);
  }
}

}  // namespace
}  // namespace ole
