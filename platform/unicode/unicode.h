// The character services the engine and the control need: UTF-16 and UTF-8 code units,
// simple case folding, the letter-or-digit class and word boundaries. The code-unit
// helpers are plain arithmetic; folding, classes and word boundaries come from the
// platform's text services (ICU on Linux, the system's national-language functions on
// Windows), chosen when the library is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace unicode {

inline constexpr char32_t Replacement = 0xFFFD;

constexpr bool is_lead(char32_t c) noexcept {
  return (c & 0xFFFFFC00u) == 0xD800u;
}
constexpr bool is_trail(char32_t c) noexcept {
  return (c & 0xFFFFFC00u) == 0xDC00u;
}
constexpr bool is_surrogate(char32_t c) noexcept {
  return (c & 0xFFFFF800u) == 0xD800u;
}
constexpr char16_t lead_of(char32_t c) noexcept {
  return static_cast<char16_t>((c >> 10) + 0xD7C0u);
}
constexpr char16_t trail_of(char32_t c) noexcept {
  return static_cast<char16_t>((c & 0x3FFu) | 0xDC00u);
}
constexpr std::size_t utf16_length(char32_t c) noexcept {
  return c <= 0xFFFF ? 1 : 2;
}

// The code point at s[i] (i < n), moving i past it; an unpaired surrogate is itself.
constexpr char32_t next(const char16_t* s, std::size_t& i, std::size_t n) noexcept {
  const char32_t c = s[i++];
  if (is_lead(c) && i < n && is_trail(s[i])) return (c << 10) + s[i++] - 0x35FDC00u;
  return c;
}
// The code point before s[i] (i > start), moving i to its first unit.
constexpr char32_t previous(const char16_t* s, std::size_t start, std::size_t& i) noexcept {
  const char32_t c = s[--i];
  if (is_trail(c) && i > start && is_lead(s[i - 1])) {
    --i;
    return (static_cast<char32_t>(s[i]) << 10) + c - 0x35FDC00u;
  }
  return c;
}
// Writes c at dst[k], moving k past it.
constexpr void append(char16_t* dst, std::size_t& k, char32_t c) noexcept {
  if (c <= 0xFFFF) {
    dst[k++] = static_cast<char16_t>(c);
  } else {
    dst[k++] = lead_of(c);
    dst[k++] = trail_of(c);
  }
}

// UTF-8 of one code point (not a surrogate) into buf; returns the number of bytes.
constexpr std::size_t encode_utf8(char32_t c, char* buf) noexcept {
  if (c < 0x80) {
    buf[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  buf[0] = static_cast<char>(0xF0 | (c >> 18));
  buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  buf[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The code point of the well-formed UTF-8 sequence at s[i] (i < n), moving i past it. An
// ill-formed sequence gives Replacement and moves i past its maximal subpart (the longest
// start of a well-formed sequence, at least one byte), so each one becomes one U+FFFD.
constexpr char32_t next_utf8(const unsigned char* s, std::size_t& i, std::size_t n) noexcept {
  const unsigned char b0 = s[i++];
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t c = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return Replacement;
  }
  for (std::size_t k = 0; k < need; ++k) {
    if (i >= n) return Replacement;
    const unsigned char b = s[i];
    if (k == 0 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return Replacement;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  return c;
}

// Simple case folding of one code point (one code point to one), as a case-insensitive
// comparison needs it; Turkic folds dotted and dotless I the Turkish way.
enum class Folding { Default, Turkic };
char32_t fold_case(char32_t c, Folding folding = Folding::Default) noexcept;

// Whether c is a letter (any general category L) or a decimal digit (Nd).
bool is_letter_or_digit(char32_t c) noexcept;

// The word boundaries of a text: where a double click selects a word and where a
// whole-word match may start and end. Positions are UTF-16 offsets; 0 and the text's
// length are always boundaries. The text must outlive the object.
class WordBreaks {
 public:
  explicit WordBreaks(std::u16string_view text);
  ~WordBreaks();
  WordBreaks(const WordBreaks&) = delete;
  WordBreaks& operator=(const WordBreaks&) = delete;

  // False when the platform could not set up word boundaries for the text.
  bool ready() const noexcept;
  bool is_boundary(std::size_t at);
  // The first boundary after `at`, the text's length when none.
  std::size_t following(std::size_t at);
  // The last boundary before `at`, 0 when none.
  std::size_t preceding(std::size_t at);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace unicode
