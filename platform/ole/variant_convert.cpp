// VariantChangeType / VariantChangeTypeEx: the automation coercion rules as rule rows.
//
// A conversion classifies the source (after following VT_BYREF) and the target by kind,
// then applies the first rule row whose kinds match. Numeric rows go through one
// intermediate number; each target row gives its range and how it is stored, so the
// overflow boundary of every integer type lives in exactly one place.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/ole/number_text.h"
#include "platform/ole/variant.h"

namespace ole {
namespace detail {
// Converts a VARIANT to another type by looking up its source and target rows and applying the
// first rule that fits their kinds. VariantChangeTypeEx builds a Context and calls change_type,
// which follows references, handles same-type copies and then runs a rule. Numeric rules read the
// source into a Number, and store_number rounds it, checks it against the target row and writes
// it. Objects without a direct conversion go back into change_type with the value of their default
// property. Results are built in a separate VARIANT, which replaces the destination only on
// success.
HRESULT variant_by_value(const VARIANT* src, VARIANT* out) noexcept;
}

namespace {

using detail::DecimalNumber;
using detail::Int128;

constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
// Bounds the recursion through default properties, so an object whose default value is itself, or
// a ring of objects, ends in a type mismatch. Reads happen at depths 0 to 3, four at most.
constexpr int MaxValuePropertyDepth = 4;
constexpr int SinglePrecision = 7;
constexpr int DoublePrecision = 15;
// The dates an automation DATE can hold: 1 January 100 to 31 December 9999.
constexpr double MinDate = -657434.0;
// The bound is exclusive because the fraction of a DATE is the time of day: 2958465.75 is still 31
// December 9999, while 2958466.0 is the next day.
constexpr double MaxDateExclusive = 2958466.0;

// Any is a wildcard for rule rows only; the source and target tables give each type a concrete
// kind.
enum class Kind : std::uint8_t { Any, Empty, Null, Number, Boolean, Text, Object, Error };

// A source value on its way to a numeric target.
struct Number {
  // The form tells which of the fields below holds the value; the others keep their defaults. Code
  // that switches on it must not read a field belonging to another form.
  enum class Form : std::uint8_t { Integer, Single, Real, Currency, Decimal };
  Form form = Form::Integer;
  Int128 i = 0;       // Integer; Currency (value × 10,000)
  double d = 0;       // Single (exactly widened) and Real
  DecimalNumber dec;  // Decimal (from text)
};

// Settings of one conversion. The object rule passes on a copy with a greater depth, so nested
// conversions keep the caller's locale, flags and number symbols.
struct Context {
  LCID lcid;
  USHORT flags;
  detail::NumberSymbols symbols;
  int depth;
};

// ---- Sources --------------------------------------------------------------------------------

struct SourceRow {
  VARTYPE vt;
  Kind kind;
  Number (*read)(const VARIANT&);
};

// Int128 holds the full range of both signed and unsigned 64-bit sources, so widening to it loses
// nothing.
Number integer(Int128 v) {
  return Number{Number::Form::Integer, v, 0, {}};
}
Number real(double v) {
  return Number{Number::Form::Real, 0, v, {}};
}

// Only Number rows have a reader; rules for the other kinds look at the VARIANT directly or need
// no value. A new numeric type needs a reader here, because the Number rules call it without a
// null check.
const SourceRow Sources[] = {
    {VT_EMPTY, Kind::Empty, nullptr},
    {VT_NULL, Kind::Null, nullptr},
    {VT_I2, Kind::Number, [](const VARIANT& v) { return integer(v.iVal); }},
    {VT_I4, Kind::Number, [](const VARIANT& v) { return integer(v.lVal); }},
    {VT_INT, Kind::Number, [](const VARIANT& v) { return integer(v.intVal); }},
    {VT_UI1, Kind::Number, [](const VARIANT& v) { return integer(v.bVal); }},
    {VT_I1, Kind::Number,
     [](const VARIANT& v) { return integer(static_cast<signed char>(v.cVal)); }},
    {VT_UI2, Kind::Number, [](const VARIANT& v) { return integer(v.uiVal); }},
    {VT_UI4, Kind::Number, [](const VARIANT& v) { return integer(v.ulVal); }},
    {VT_UINT, Kind::Number, [](const VARIANT& v) { return integer(v.uintVal); }},
    {VT_I8, Kind::Number, [](const VARIANT& v) { return integer(v.llVal); }},
    {VT_UI8, Kind::Number, [](const VARIANT& v) { return integer(v.ullVal); }},
    {VT_R4, Kind::Number,
     [](const VARIANT& v) {
       // Single stays apart from Real so that text and currency conversions can go back to the
       // float. Otherwise 0.1f would show the digits of its widened value, 0.10000000149.
       return Number{Number::Form::Single, 0, v.fltVal, {}};
     }},
    {VT_R8, Kind::Number, [](const VARIANT& v) { return real(v.dblVal); }},
    {VT_DATE, Kind::Number, [](const VARIANT& v) { return real(v.date); }},
    {VT_CY, Kind::Number,
     [](const VARIANT& v) {
       return Number{Number::Form::Currency, v.cyVal.int64, 0, {}};
     }},
    {VT_BOOL, Kind::Boolean, nullptr},
    {VT_BSTR, Kind::Text, nullptr},
    {VT_DISPATCH, Kind::Object, nullptr},
    {VT_UNKNOWN, Kind::Object, nullptr},
    {VT_ERROR, Kind::Error, nullptr},
};

// ---- Targets --------------------------------------------------------------------------------

enum class Shape : std::uint8_t { None, Integer, Single, Double, Currency };

// The shape decides which columns count. Integer and Currency use min, max and store_integer,
// while Double uses real_min, real_max and store_real.
struct TargetRow {
  VARTYPE vt;
  Kind kind;
  Shape shape;
  Int128 min;  // Integer and Currency (scaled) bounds
  Int128 max;
  double real_min;  // Double bounds, lower inclusive, upper exclusive
  double real_max;
  void (*store_integer)(VARIANT&, Int128);
  void (*store_real)(VARIANT&, double);
};

// An infinite upper bound tells store_number to skip the range check, which lets infinities and
// NaN through to VT_R8.
constexpr double Unbounded = std::numeric_limits<double>::infinity();

// Bounds are widened to Int128 so that limits such as -9223372036854775808 and
// 18446744073709551615 can be compared with a value in one signed type.
template <class T>
constexpr Int128 lowest() {
  return std::numeric_limits<T>::lowest();
}
template <class T>
constexpr Int128 highest() {
  return std::numeric_limits<T>::max();
}

// Currency bounds are in scaled units, so the 64-bit maximum stands for 922337203685477.5807. Rows
// with shape None cannot go through store_number, which answers them with a type mismatch; their
// rules write the result themselves.
const TargetRow Targets[] = {
    {VT_EMPTY, Kind::Empty, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
    {VT_NULL, Kind::Null, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
    {VT_I2, Kind::Number, Shape::Integer, lowest<SHORT>(), highest<SHORT>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.iVal = static_cast<SHORT>(x); }, nullptr},
    {VT_I4, Kind::Number, Shape::Integer, lowest<LONG>(), highest<LONG>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.lVal = static_cast<LONG>(x); }, nullptr},
    {VT_INT, Kind::Number, Shape::Integer, lowest<INT>(), highest<INT>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.intVal = static_cast<INT>(x); }, nullptr},
    {VT_UI1, Kind::Number, Shape::Integer, 0, highest<BYTE>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.bVal = static_cast<BYTE>(x); }, nullptr},
    {VT_I1, Kind::Number, Shape::Integer, lowest<signed char>(), highest<signed char>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.cVal = static_cast<char>(x); }, nullptr},
    {VT_UI2, Kind::Number, Shape::Integer, 0, highest<USHORT>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.uiVal = static_cast<USHORT>(x); }, nullptr},
    {VT_UI4, Kind::Number, Shape::Integer, 0, highest<ULONG>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.ulVal = static_cast<ULONG>(x); }, nullptr},
    {VT_UINT, Kind::Number, Shape::Integer, 0, highest<UINT>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.uintVal = static_cast<UINT>(x); }, nullptr},
    {VT_I8, Kind::Number, Shape::Integer, lowest<std::int64_t>(), highest<std::int64_t>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.llVal = static_cast<std::int64_t>(x); }, nullptr},
    {VT_UI8, Kind::Number, Shape::Integer, 0, highest<std::uint64_t>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.ullVal = static_cast<std::uint64_t>(x); }, nullptr},
    {VT_R4, Kind::Number, Shape::Single, 0, 0, -Unbounded, Unbounded, nullptr,
     [](VARIANT& v, double x) { v.fltVal = static_cast<float>(x); }},
    {VT_R8, Kind::Number, Shape::Double, 0, 0, -Unbounded, Unbounded, nullptr,
     [](VARIANT& v, double x) { v.dblVal = x; }},
    {VT_DATE, Kind::Number, Shape::Double, 0, 0, MinDate, MaxDateExclusive, nullptr,
     [](VARIANT& v, double x) { v.date = x; }},
    {VT_CY, Kind::Number, Shape::Currency, lowest<std::int64_t>(), highest<std::int64_t>(), 0, 0,
     [](VARIANT& v, Int128 x) { v.cyVal.int64 = static_cast<std::int64_t>(x); }, nullptr},
    {VT_BOOL, Kind::Boolean, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
    {VT_BSTR, Kind::Text, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
    {VT_DISPATCH, Kind::Object, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
    {VT_UNKNOWN, Kind::Object, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
    {VT_ERROR, Kind::Error, Shape::None, 0, 0, 0, 0, nullptr, nullptr},
};

// Serves both tables, since their rows both have a vt field. Null means the type has no row, and
// callers must test for it.
template <class Row, std::size_t N>
const Row* find_row(const Row (&rows)[N], VARTYPE vt) {
  for (const Row& r : rows)
    if (r.vt == vt) return &r;
  return nullptr;
}

// ---- Numeric coercion ---------------------------------------------------------------------

// Integer division by 10,000 rounding half to even (currency to integer).
Int128 unscale_currency(Int128 scaled) {
  Int128 q = scaled / 10000;
  Int128 r = scaled % 10000;
  Int128 magnitude = r < 0 ? -r : r;
  // Division truncates toward zero, so the remainder carries the sign and its magnitude is
  // compared with half a unit. 25000 (2.5) gives q = 2, which is even and stays 2; 35000 (3.5)
  // gives 3, which is odd and becomes 4; -35000 becomes -4. The step follows the sign of scaled,
  // because q may be zero, as for -0.6.
  if (magnitude > 5000 || (magnitude == 5000 && q % 2 != 0)) q += scaled < 0 ? -1 : 1;
  return q;
}

// Yields a whole number without regard to the target's range, which store_number checks
// afterwards. An empty result means that the value has no Int128 form, and it is reported as
// overflow.
std::optional<Int128> to_integer(const Number& n) {
  switch (n.form) {
    case Number::Form::Integer:
      return n.i;
    case Number::Form::Currency:
      return unscale_currency(n.i);
    case Number::Form::Decimal:
      return detail::round_decimal(n.dec, 0);
    case Number::Form::Single:
    case Number::Form::Real: {
      if (!std::isfinite(n.d)) return std::nullopt;
      double r = std::nearbyint(n.d);  // the default rounding mode: half to even
      // Int128 ends near 1.7e38, and casting a floating value outside its range is undefined, so
      // the limit is tested before the cast.
      if (std::fabs(r) >= 1e38) return std::nullopt;
      return static_cast<Int128>(r);
    }
  }
  return std::nullopt;
}

// Currency is brought back to its real value here: a stored 12345 becomes 1.2345.
std::optional<double> to_double(const Number& n) {
  switch (n.form) {
    case Number::Form::Integer:
      return static_cast<double>(n.i);
    case Number::Form::Currency:
      return static_cast<double>(n.i) / 10000.0;
    case Number::Form::Decimal:
      return detail::decimal_to_double(n.dec);
    case Number::Form::Single:
    case Number::Form::Real:
      return n.d;
  }
  return std::nullopt;
}

// The result is scaled by 10,000, as CY stores it, so the integer 3 becomes 30000.
std::optional<Int128> to_currency(const Number& n) {
  switch (n.form) {
    case Number::Form::Integer:
      // Guards the multiplication: 2^100 times 10,000 stays below 2^114, well inside Int128.
      // Values rejected here are far beyond the currency range anyway.
      if (n.i > Int128(1) << 100 || n.i < -(Int128(1) << 100)) return std::nullopt;
      return n.i * 10000;
    case Number::Form::Currency:
      return n.i;
    case Number::Form::Decimal:
      return detail::round_decimal(n.dec, 4);
    case Number::Form::Single:
      if (!std::isfinite(n.d)) return std::nullopt;
      // The cast back to float makes shortest_decimal work from single precision, not from the
      // extra digits that widening exposed.
      return detail::round_decimal(detail::shortest_decimal(static_cast<float>(n.d)), 4);
    case Number::Form::Real:
      if (!std::isfinite(n.d)) return std::nullopt;
      // Round the decimal the value reads as, so 2.00005 is a half-way case as written.
      return detail::round_decimal(detail::shortest_decimal(n.d), 4);
  }
  return std::nullopt;
}

// Sets the type before the value is known to fit, so a failure can leave the type set without a
// value; change_type clears the output in that case.
HRESULT store_number(const Number& n, const TargetRow& t, VARIANT& out) {
  out.vt = t.vt;
  switch (t.shape) {
    case Shape::Integer:
    case Shape::Currency: {
      auto v = t.shape == Shape::Integer ? to_integer(n) : to_currency(n);
      // The range is tested after rounding. For VT_I2, 32767.5 rounds to 32768 and overflows,
      // while -32768.5 rounds to -32768 and fits.
      if (!v || *v < t.min || *v > t.max) return DISP_E_OVERFLOW;
      t.store_integer(out, *v);
      return S_OK;
    }
    case Shape::Single: {
      float f;
      if (n.form == Number::Form::Integer) {
        // Going through double first could round twice and land on a different float. No overflow
        // test is needed, as the largest Int128 is below the largest float.
        f = static_cast<float>(n.i);  // one rounding, to nearest
      } else {
        auto d = to_double(n);
        if (!d) return DISP_E_OVERFLOW;
        f = static_cast<float>(*d);
        // Only a finite value that became infinite is an overflow, such as 1e39. A source that was
        // already infinite or NaN is stored as such.
        if (std::isinf(f) && std::isfinite(*d)) return DISP_E_OVERFLOW;
      }
      out.fltVal = f;
      return S_OK;
    }
    case Shape::Double: {
      auto d = to_double(n);
      if (!d) return DISP_E_OVERFLOW;
      // The condition is written as a negated "inside the range" so that NaN, which fails every
      // comparison, is rejected for dates.
      if (std::isfinite(t.real_max) && !(*d >= t.real_min && *d < t.real_max))
        return DISP_E_OVERFLOW;
      t.store_real(out, *d);
      return S_OK;
    }
    case Shape::None:
      break;
  }
  return DISP_E_TYPEMISMATCH;
}

// Works on the unrounded value, so 0.4 is True as a Boolean although it converts to the integer 0.
bool is_nonzero(const Number& n) {
  switch (n.form) {
    case Number::Form::Integer:
    case Number::Form::Currency:
      return n.i != 0;
    case Number::Form::Decimal:
      // A decimal counts as zero only when its digit list is empty, so this test relies on the
      // number parser leaving no digits for zero.
      return !n.dec.digits.empty();
    case Number::Form::Single:
    case Number::Form::Real:
      return n.d != 0;  // NaN counts as non-zero
  }
  return false;
}

// The locale supplies just the decimal symbol here, and integers do not need it. The float and
// double cases differ in the precision they pass on.
std::u16string number_text(const Number& n, const Context& c) {
  switch (n.form) {
    case Number::Form::Integer:
      return detail::format_integer(n.i);
    case Number::Form::Currency:
      return detail::format_currency(static_cast<std::int64_t>(n.i), c.symbols.decimal);
    case Number::Form::Single:
      return detail::format_real(static_cast<float>(n.d), SinglePrecision, c.symbols.decimal);
    case Number::Form::Real:
      return detail::format_real(n.d, DoublePrecision, c.symbols.decimal);
    case Number::Form::Decimal:
      break;  // never a source form
  }
  return {};
}

// ---- Text -------------------------------------------------------------------------------------

std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// Folds only a to z, which is enough because the words it is compared with are plain ASCII. The
// result does not depend on the locale.
bool equals_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

struct BooleanWord {
  std::u16string_view text;
  bool value;
};
// The words are the same in every locale. The forms with number signs are accepted on input, but
// conversion to text writes only True and False.
constexpr BooleanWord BooleanWords[] = {
    {u"True", true}, {u"False", false}, {u"#TRUE#", true}, {u"#FALSE#", false}};

// Spaces and tabs around the word are ignored, so " true " matches, while "true x" does not.
std::optional<bool> boolean_word(std::u16string_view s) {
  s = trimmed(s);
  for (const BooleanWord& w : BooleanWords)
    if (equals_ignoring_case(s, w.text)) return w.value;
  return std::nullopt;
}

// Numeric text, or a Boolean word as -1 / 0.
std::optional<Number> text_number(BSTR s, const Context& c) {
  // Numbers are tried first and kept in decimal form, so text bound for an integer or currency
  // target is not passed through a double. A null string relies on bstr_view accepting it.
  if (auto d = detail::parse_number_text(bstr_view(s), c.symbols)) {
    Number n;
    n.form = Number::Form::Decimal;
    n.dec = std::move(*d);
    return n;
  }
  if (auto b = boolean_word(bstr_view(s))) return integer(*b ? -1 : 0);
  return std::nullopt;
}

// The type is set only after the allocation succeeds, so a failure leaves the output as it was.
// The length is passed explicitly and the text needs no terminator.
HRESULT store_text(std::u16string_view s, VARIANT& out) {
  BSTR b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  if (!b) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = b;
  return S_OK;
}

HRESULT store_bool(bool v, VARIANT& out) {
  out.vt = VT_BOOL;
  out.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- Rule rows ----------------------------------------------------------------------------------

struct Step {
  const VARIANT& src;  // by value
  const SourceRow& from;
  const TargetRow& to;
  const Context& context;
  VARIANT& out;  // initialised; filled on success
};

// Declared ahead of the rules because the object rule converts the default property's value
// through it.
HRESULT change_type(VARIANT& out, const VARIANT& src, VARTYPE vt, const Context& c);

struct Rule {
  Kind from;
  Kind to;
  HRESULT (*apply)(const Step&);
};

// Any non-zero pattern counts as True, not just -1, so a VT_BOOL holding 1 converts to -1 or
// "True".
bool as_boolean(const VARIANT& v) {
  return v.boolVal != 0;
}

// Order matters, as the first match is final. Any to Empty comes first, so emptying an object
// never invokes it, and Object to Object comes before Object to Any, so interfaces are queried
// before default properties. Pairs without a row, such as Null to Number or Error to Text, end as
// a type mismatch.
const Rule Rules[] = {
    {Kind::Any, Kind::Empty, [](const Step&) { return S_OK; }},
    {Kind::Empty, Kind::Null, [](const Step& s) { return s.out.vt = VT_NULL, S_OK; }},
    {Kind::Null, Kind::Null, [](const Step& s) { return s.out.vt = VT_NULL, S_OK; }},
    {Kind::Empty, Kind::Number,
     [](const Step& s) { return store_number(integer(0), s.to, s.out); }},
    {Kind::Empty, Kind::Boolean, [](const Step& s) { return store_bool(false, s.out); }},
    {Kind::Empty, Kind::Text, [](const Step& s) { return store_text(u"", s.out); }},
    {Kind::Number, Kind::Number,
     [](const Step& s) { return store_number(s.from.read(s.src), s.to, s.out); }},
    {Kind::Number, Kind::Boolean,
     [](const Step& s) { return store_bool(is_nonzero(s.from.read(s.src)), s.out); }},
    {Kind::Number, Kind::Text,
     [](const Step& s) { return store_text(number_text(s.from.read(s.src), s.context), s.out); }},
    {Kind::Boolean, Kind::Number,
     [](const Step& s) { return store_number(integer(as_boolean(s.src) ? -1 : 0), s.to, s.out); }},
    {Kind::Boolean, Kind::Text,
     [](const Step& s) { return store_text(as_boolean(s.src) ? u"True" : u"False", s.out); }},
    {Kind::Text, Kind::Number,
     [](const Step& s) {
       auto n = text_number(s.src.bstrVal, s.context);
       return n ? store_number(*n, s.to, s.out) : DISP_E_TYPEMISMATCH;
     }},
    {Kind::Text, Kind::Boolean,
     [](const Step& s) {
       auto n = text_number(s.src.bstrVal, s.context);
       return n ? store_bool(is_nonzero(*n), s.out) : DISP_E_TYPEMISMATCH;
     }},
    {Kind::Object, Kind::Object,
     [](const Step& s) {
       IUnknown* p = s.src.punkVal;
       s.out.vt = s.to.vt;
       if (!p) return S_OK;  // Nothing stays Nothing
       // The source may be VT_UNKNOWN or VT_DISPATCH, and both are reached through the IUnknown
       // pointer. A successful query returns a reference that the output then owns.
       const IID& iid = s.to.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
       HRESULT h = p->QueryInterface(iid, reinterpret_cast<void**>(&s.out.punkVal));
       if (FAILED(h)) {
         // The type was already set to an object, so the output is reset without a Release;
         // otherwise the clear in change_type would act on a pointer from a failed query.
         VariantInit(&s.out);
         return h == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : h;
       }
       return S_OK;
     }},
    {Kind::Object, Kind::Any,
     [](const Step& s) {
       // An object converts through the value of its default property.
       if ((s.context.flags & VARIANT_NOVALUEPROP) || s.context.depth >= MaxValuePropertyDepth ||
           !s.src.punkVal)
         return DISP_E_TYPEMISMATCH;
       IDispatch* d = nullptr;
       if (FAILED(s.src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d)
         return DISP_E_TYPEMISMATCH;
       DISPPARAMS none{nullptr, nullptr, 0, 0};
       VARIANT value;
       VariantInit(&value);
       HRESULT h = d->Invoke(DISPID_VALUE, GUID_NULL, s.context.lcid, DISPATCH_PROPERTYGET, &none,
                             &value, nullptr, nullptr);
       // Released before the result is examined, so the success and failure paths both give back
       // the reference from QueryInterface.
       d->Release();
       if (FAILED(h)) {
         VariantClear(&value);
         return DISP_E_TYPEMISMATCH;
       }
       // The value may itself be an object or a reference, so it goes through the whole conversion
       // one level deeper. It is cleared afterwards because Invoke handed over ownership, while
       // the converted output holds its own copy or reference.
       Context deeper = s.context;
       ++deeper.depth;
       h = change_type(s.out, value, s.to.vt, deeper);
       VariantClear(&value);
       return h;
     }},
};

// Expects out to be initialised, and leaves it empty when a rule fails.
HRESULT change_type(VARIANT& out, const VARIANT& given, VARTYPE vt, const Context& c) {
  VARIANT src;
  // src is a shallow view that borrows the strings and objects of given, which is why it is never
  // cleared here.
  HRESULT h = detail::variant_by_value(&given, &src);
  if (FAILED(h)) return h;
  // Must come before the table lookups: VT_DECIMAL has no row in either table, so a decimal can
  // only be copied to the same type or to VT_VARIANT. The copy takes its own strings and
  // references.
  if (vt == VT_VARIANT || src.vt == vt) return VariantCopy(&out, &src);
  const SourceRow* from = find_row(Sources, src.vt);
  const TargetRow* to = find_row(Targets, vt);
  if (!from || !to) return DISP_E_TYPEMISMATCH;
  for (const Rule& rule : Rules) {
    if ((rule.from == Kind::Any || rule.from == from->kind) &&
        (rule.to == Kind::Any || rule.to == to->kind)) {
      HRESULT r = rule.apply(Step{src, *from, *to, c, out});
      if (FAILED(r)) VariantClear(&out);
      return r;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// VT_VARIANT means "keep the type but follow references". VT_DECIMAL is let through for the
// same-type copy; from other types it yields a type mismatch, not a bad-type error.
bool valid_target(VARTYPE vt) {
  if (vt & (VT_BYREF | VT_ARRAY)) return false;
  return vt == VT_VARIANT || vt == VT_DECIMAL || find_row(Targets, vt) != nullptr;
}

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!valid_target(vt)) return DISP_E_BADVARTYPE;
  // Parsing and text formatting can throw, and exceptions must not cross the C interface, so they
  // become HRESULTs here.
  try {
    Context c{lcid, flags, detail::number_symbols(lcid), 0};
    VARIANT out;
    VariantInit(&out);
    // The result is built apart and only then replaces dest, which may be src itself; a
    // failed conversion leaves dest as it was.
    HRESULT h = change_type(out, *src, vt, c);
    if (FAILED(h)) return h;
    // Clearing releases what dest held, so dest must be an initialised VARIANT. If its type is
    // invalid the clear fails, and the finished result is freed instead of being leaked.
    h = VariantClear(dest);
    if (FAILED(h)) {
      VariantClear(&out);
      return h;
    }
    *dest = out;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  // The user's default locale picks the number symbols, so the same text can convert differently
  // between users. Callers that need a fixed format should pass a locale to VariantChangeTypeEx.
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

}  // extern "C"
}  // namespace ole
