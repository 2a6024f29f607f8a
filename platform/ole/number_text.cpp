// Numeric text for the automation conversions; see number_text.h.
#include "platform/ole/number_text.h"

#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <system_error>

namespace ole::detail {
namespace {

// Turns text into exact decimals and numbers into text, with DecimalNumber as the form in between.
// parse_number_text and shortest_of each build one and finish with normalize; round_decimal,
// decimal_to_double and layout read it and take an empty digit string as zero. Integers and
// currency skip that form and are formatted straight from Int128. The locale separators come from
// number_symbols, whose mutex-guarded cache is the only shared state.
constexpr int MaxInt128Digits = 38;
// Exponents beyond this are overflow or zero for every target; clamping keeps the
// arithmetic on them safe.
constexpr long long ExponentClamp = 100000;

bool is_blank(char16_t c) {
  return c == u' ' || c == u'\t';
}
bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Drops leading zeros and moves trailing zeros into the exponent.
void normalize(DecimalNumber& d) {
  std::size_t lead = d.digits.find_first_not_of('0');
  // Zero has a single form with no sign, so "-0.00" parses the same as "0".
  if (lead == std::string::npos) {
    d.digits.clear();
    d.exponent = 0;
    d.negative = false;
    return;
  }
  d.digits.erase(0, lead);
  std::size_t last = d.digits.find_last_not_of('0');
  // "00120" with exponent 0 loses its leading zeros to become "120", then ends as "12" with
  // exponent 1.
  d.exponent += static_cast<long long>(d.digits.size() - 1 - last);
  d.digits.erase(last + 1);
}

std::optional<DecimalNumber> parse_radix(std::u16string_view s, unsigned radix) {
  if (s.empty()) return std::nullopt;
  Int128 v = 0;
  for (char16_t c : s) {
    unsigned digit;
    if (is_digit(c)) {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    v = v * radix + digit;
    // Tested after every digit, so v is at most 2^64 when a step begins and v * 16 + 15 stays well
    // inside Int128.
    if (v > (Int128(1) << 64)) return std::nullopt;  // far beyond any target
  }
  DecimalNumber d;
  // Goes through decimal text to get decimal digits: &HFFFF becomes 65535, with no reading as a
  // negative 16-bit value.
  for (char16_t c : format_integer(v)) d.digits.push_back(static_cast<char>(c));
  normalize(d);
  return d;
}

std::u16string ascii_to_u16(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

// Lays out a shortest-digits decimal as automation text.
std::u16string layout(const DecimalNumber& d, int precision, char16_t separator) {
  if (d.digits.empty()) return u"0";
  std::u16string out;
  if (d.negative) out.push_back(u'-');
  const auto n = static_cast<long long>(d.digits.size());
  // Digits "15" with exponent 19 give 19 + 2 - 1 = 20; at precision 15 that is scientific,
  // "1.5E+20". At the small end, 0.00001 has -5 and stays fixed, while 0.000001 has -6 and becomes
  // "1E-06".
  const long long exp10 = d.exponent + n - 1;  // exponent of the first digit
  if (exp10 >= precision || exp10 < -5) {
    out.push_back(static_cast<char16_t>(d.digits[0]));
    if (n > 1) {
      out.push_back(separator);
      out += ascii_to_u16(std::string_view(d.digits).substr(1));
    }
    out.push_back(u'E');
    out.push_back(exp10 < 0 ? u'-' : u'+');
    // The exponent has at least two digits.
    const std::string e = std::to_string(exp10 < 0 ? -exp10 : exp10);
    if (e.size() < 2) out.push_back(u'0');
    out += ascii_to_u16(e);
    return out;
  }
  if (exp10 < 0) {
    out += u"0";
    out.push_back(separator);
    // For 0.005 the first digit's exponent is -3, so two zeros go between the separator and the 5.
    out.append(static_cast<std::size_t>(-exp10 - 1), u'0');
    out += ascii_to_u16(d.digits);
    return out;
  }
  const long long int_digits = exp10 + 1;
  // Digits "12" with exponent 1 have three whole digits and are padded to "120"; "1234" with
  // exponent -2 has two and splits into "12.34".
  if (int_digits >= n) {
    out += ascii_to_u16(d.digits);
    out.append(static_cast<std::size_t>(int_digits - n), u'0');
  } else {
    out += ascii_to_u16(std::string_view(d.digits).substr(0, int_digits));
    out.push_back(separator);
    out += ascii_to_u16(std::string_view(d.digits).substr(int_digits));
  }
  return out;
}

template <class F>
DecimalNumber shortest_of(F value) {
  DecimalNumber d;
  if (value == 0 || !std::isfinite(value)) return d;
  char buf[64];
  // Without a precision, to_chars yields the fewest digits that read back exactly. F stays float
  // for floats, so 0.1f gives 1 and not the longer digits of its double value.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t pos = 0;
  if (s[pos] == '-') {
    d.negative = true;
    ++pos;
  }
  std::size_t e = s.find('e');
  for (std::size_t i = pos; i < e; ++i)
    if (s[i] != '.') d.digits.push_back(s[i]);
  int exp10 = 0;
  std::string_view es = s.substr(e + 1);
  // from_chars accepts a minus but not a plus.
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp10);
  // Moves the point behind the last digit: 1.25e+02 has digits "125" and exponent 2 - 2 = 0.
  d.exponent = exp10 - static_cast<long long>(d.digits.size() - 1);
  normalize(d);
  return d;
}

template <class F>
std::u16string format_floating(F value, int precision, char16_t separator) {
  // These must be caught here, because shortest_of returns zero for a value that is not finite.
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
  return layout(shortest_of(value), precision, separator);
}

}  // namespace

std::optional<DecimalNumber> parse_number_text(std::u16string_view s, NumberSymbols symbols) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  // Tested before the sign, so a radix number takes none: "-&H10" is rejected.
  if (s.size() > 2 && s[0] == u'&') {
    if (s[1] == u'H' || s[1] == u'h') return parse_radix(s.substr(2), 16);
    if (s[1] == u'O' || s[1] == u'o') return parse_radix(s.substr(2), 8);
    return std::nullopt;
  }
  DecimalNumber d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) d.negative = s[i++] == u'-';
  bool any_digit = false;
  bool seen_separator = false;
  for (; i < s.size(); ++i) {
    char16_t c = s[i];
    if (is_digit(c)) {
      any_digit = true;
      d.digits.push_back(static_cast<char>(c));
      // Each fraction digit lowers the exponent, so "1.25" becomes "125" with exponent -2.
      if (seen_separator) --d.exponent;
    } else if (c == symbols.decimal && !seen_separator) {
      seen_separator = true;
    } else if (c == symbols.group && any_digit && !seen_separator && i + 1 < s.size() &&
               is_digit(s[i + 1])) {
      continue;  // "1,000"
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) exp_negative = s[i++] == u'-';
    if (i == s.size() || !is_digit(s[i])) return std::nullopt;
    long long e = 0;
    // The clamp on every step keeps e * 10 from overflowing, however many exponent digits follow.
    for (; i < s.size() && is_digit(s[i]); ++i) e = std::min(ExponentClamp, e * 10 + (s[i] - u'0'));
    d.exponent += exp_negative ? -e : e;
  }
  // The loops stop at the first character they cannot use, so anything left over makes the text
  // invalid.
  if (i != s.size()) return std::nullopt;
  normalize(d);
  return d;
}

std::optional<Int128> round_decimal(const DecimalNumber& value, long long shift) {
  if (value.digits.empty()) return Int128(0);
  const auto n = static_cast<long long>(value.digits.size());
  const long long e = std::clamp(value.exponent + shift, -ExponentClamp, ExponentClamp);
  const long long int_digits = n + e;  // digits before the decimal point
  // Any 38-digit value fits in Int128, and so does 10^38 after rounding up. The test also bounds
  // the loop below.
  if (int_digits > MaxInt128Digits) return std::nullopt;
  Int128 v = 0;
  for (long long i = 0; i < int_digits; ++i)
    v = v * 10 + (i < n ? value.digits[static_cast<std::size_t>(i)] - '0' : 0);
  if (int_digits < n) {
    // The dropped part: compare it with one half.
    long long first = std::max(int_digits, 0LL);
    int lead = int_digits < 0 ? 0 : value.digits[static_cast<std::size_t>(first)] - '0';
    bool rest_nonzero = int_digits < 0 || first + 1 < n;  // digits never end in zero
    bool up;
    if (int_digits < 0) {
      up = false;  // below 0.1: less than one half
    } else if (lead != 5) {
      up = lead > 5;
    } else {
      // An exact half goes to the even neighbour: 2.5 has v = 2 and stays 2, 3.5 has v = 3 and
      // becomes 4. In 2.51 a digit follows the 5, so it rounds up to 3.
      up = rest_nonzero || (v % 2 != 0);
    }
    if (up) ++v;
  }
  // The sign is applied after rounding, so -2.5 gives -2 just as 2.5 gives 2.
  return value.negative ? -v : v;
}

std::optional<double> decimal_to_double(const DecimalNumber& value) {
  if (value.digits.empty()) return 0.0;
  // "125e-2" is handed over whole, so the only rounding is the one from_chars does.
  std::string text = value.digits + "e" + std::to_string(value.exponent);
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  // from_chars reports both extremes with the same error. Exponent plus digit count tells them
  // apart: 1e400 gives 401 and is an overflow, 1e-400 gives -399 and reads as zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; only a magnitude too large is an overflow.
    if (value.exponent + static_cast<long long>(value.digits.size()) > 0) return std::nullopt;
    d = 0;
  }
  return value.negative ? -d : d;
}

DecimalNumber shortest_decimal(double value) {
  return shortest_of(value);
}
DecimalNumber shortest_decimal(float value) {
  return shortest_of(value);
}

std::u16string format_real(double value, int precision, char16_t separator) {
  return format_floating(value, precision, separator);
}

std::u16string format_real(float value, int precision, char16_t separator) {
  return format_floating(value, precision, separator);
}

std::u16string format_integer(Int128 value) {
  if (value == 0) return u"0";
  bool negative = value < 0;
  std::u16string out;
  while (value != 0) {
    // Digits are taken from the negative value as it is, since the smallest Int128 has no positive
    // counterpart; for -42 the remainder is -2 and the digit 2.
    int digit = static_cast<int>(value % 10);
    out.push_back(static_cast<char16_t>(u'0' + (digit < 0 ? -digit : digit)));
    value /= 10;
  }
  if (negative) out.push_back(u'-');
  return std::u16string(out.rbegin(), out.rend());
}

std::u16string format_currency(std::int64_t scaled, char16_t separator) {
  // Widened first so that the smallest 64-bit amount can be negated.
  Int128 v = scaled;
  bool negative = v < 0;
  if (negative) v = -v;
  std::u16string out = format_integer(v / 10000);
  auto frac = static_cast<int>(v % 10000);
  if (frac != 0) {
    std::u16string f = format_integer(frac);
    // Leading zeros matter here: 10500 leaves 500, padded to "0500" and trimmed to "05", giving
    // 1.05. The fraction is not zero, so the trimming stops in time.
    f.insert(0, 4 - f.size(), u'0');
    while (f.back() == u'0') f.pop_back();
    out.push_back(separator);
    out += f;
  }
  // Added last because the whole part may be "0", which carries no sign: -5000 becomes "-0.5".
  if (negative) out.insert(0, 1, u'-');
  return out;
}

NumberSymbols number_symbols(LCID lcid) {
  if (lcid == 0 || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT ||
      lcid == LCID_ENGLISH_US)
    return {};
  static std::mutex mutex;
  static std::map<LCID, NumberSymbols> cache;
  // Held through the locale lookup too, so each LCID is resolved once even when threads ask
  // together.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(lcid); it != cache.end()) return it->second;
  NumberSymbols symbols;
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(lcid, locale, sizeof locale, &status);
  if (U_SUCCESS(status) && locale[0]) {
    UNumberFormat* fmt = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status);
    auto symbol = [&](UNumberFormatSymbol which, char16_t fallback) {
      UChar text[8] = {};
      UErrorCode s = U_ZERO_ERROR;
      int32_t len = unum_getSymbol(fmt, which, text, 8, &s);
      // A symbol must be a single UTF-16 unit to fit NumberSymbols; a longer or missing one uses
      // the fallback.
      return U_SUCCESS(s) && len == 1 ? static_cast<char16_t>(text[0]) : fallback;
    };
    if (U_SUCCESS(status)) {
      symbols.decimal = symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL, u'.');
      symbols.group = symbol(UNUM_GROUPING_SEPARATOR_SYMBOL, u',');
      // A fallback can make the two equal, for instance a decimal comma beside a group symbol that
      // fell back to a comma. Grouping is then dropped.
      if (symbols.group == symbols.decimal) symbols.group = 0;
    }
    if (fmt) unum_close(fmt);
  }
  // Defaults from a failed lookup are cached as well, so it is not tried again.
  cache.emplace(lcid, symbols);
  return symbols;
}

}  // namespace ole::detail
