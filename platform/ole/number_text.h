// Numbers as text for the automation conversions: parsing numeric text into an exact
// decimal, rounding decimals half to even, and formatting numbers the way automation
// shows them (shortest round-trip digits, "1E+20" for large magnitudes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace ole::detail {

using Int128 = __int128;

// value = (negative ? -1 : 1) × digits × 10^exponent; digits has no leading zeros and is
// empty for zero.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
};

// The separators a locale writes numbers with.
struct NumberSymbols {
  char16_t decimal = u'.';
  char16_t group = u',';
};

// Numeric text: blanks around, optional sign, digits (group separators allowed between
// digits of the whole part) with one decimal separator, an optional exponent (E or D), or
// &H / &O integers. Nothing else.
std::optional<DecimalNumber> parse_number_text(std::u16string_view text, NumberSymbols symbols);

// value × 10^shift rounded to an integer, half to even; nullopt beyond 38 digits.
std::optional<Int128> round_decimal(const DecimalNumber& value, long long shift);

// The nearest double; nullopt when the magnitude is beyond the double range.
std::optional<double> decimal_to_double(const DecimalNumber& value);

// The shortest decimal that reads back as the same value.
DecimalNumber shortest_decimal(double value);
DecimalNumber shortest_decimal(float value);

// Text of a floating value: fixed notation while the decimal exponent is within
// [-5, precision), scientific ("1.5E+20", "1E-06") outside it.
std::u16string format_real(double value, int precision, char16_t separator);
std::u16string format_real(float value, int precision, char16_t separator);
std::u16string format_integer(Int128 value);
// A fixed-point currency amount (value × 10,000) with trailing zeros of the fraction dropped.
std::u16string format_currency(std::int64_t scaled, char16_t separator);

// The separators of a locale; "." and "," for the default locales and any LCID we cannot
// resolve.
NumberSymbols number_symbols(LCID lcid);

}  // namespace ole::detail
