// The table of RTF control words the reader understands: name, kind, handler and
// default parameter. The parser dispatches by kind; words not in the table are
// ignored (and skipped with their group after \*).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext {

class RtfParser;

enum class WordKind : unsigned char {
  Flag,         // an action; the parameter is passed as given (or the default)
  Toggle,       // on without a parameter or with a nonzero one, off with 0
  Value,        // takes the parameter, or the default when none is given
  Destination,  // starts a destination for the rest of the group
  Symbol,       // stands for the character in `param`
};

struct ControlWord {
  std::string_view name;
  WordKind kind;
  void (*handler)(RtfParser&, int value);
  int param;  // default parameter, or the character of a symbol
};

// The hash the index of all names uses, built a character at a time: start from
// ControlWordHash. (The tokenizer looks names of up to eight bytes up by find_short_control_word.)
inline constexpr std::uint32_t ControlWordHash = 2166136261u;
constexpr std::uint32_t hash_control_word(std::uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

// The row for a control word, or null; `hash` is the name's.
[[gnu::visibility("hidden")]] const ControlWord* find_control_word(std::string_view name,
                                                                   std::uint32_t hash);
const ControlWord* find_control_word(std::string_view name);

// Names of up to eight bytes, packed into an integer (first byte lowest, the rest zero),
// are looked up by that integer: an open-addressed index whose slots hold the packed
// name, so that a probe is one comparison. Inline, so that the tokenizer looks a word
// up without a call.
struct ShortWordSlot {
  std::uint64_t key;  // 0: an empty slot
  const ControlWord* word;
};
inline constexpr std::size_t ShortWordSlots = 512;
constexpr std::size_t short_word_slot(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 55);
}
[[gnu::visibility("hidden")]] extern const std::array<ShortWordSlot, ShortWordSlots> kShortWords;

inline const ControlWord* find_short_control_word(std::uint64_t key) {
  for (std::size_t i = short_word_slot(key);; i = (i + 1) & (ShortWordSlots - 1)) {
    const ShortWordSlot& s = kShortWords[i];
    if (s.key == key) return s.word;
    if (s.key == 0) return nullptr;
  }
}

// The tokenizer's scanners are inline and hidden, so that none is called through the
// library's symbol table.
// A control word as it stands in the input, from its first letter: the name, the
// parameter, and where the word ends (past its delimiting space, if it has one).
struct ScannedWord {
  const char* end;
  std::size_t len;    // letters in the name
  std::uint64_t key;  // the name packed as find_short_control_word takes it; 0 past 8 letters
  long long value;    // the parameter, clamped to the range of int; 0 without digits
  bool has_param;     // digits follow the name
  bool numbered;      // a '-' or a digit follows the name
};

constexpr bool is_word_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_word_digit(char c) {
  return c >= '0' && c <= '9';
}

// The word from `start` (a letter) on, a byte at a time: the reference for
// scan_control_word, and what it does near the end of the input.
[[gnu::visibility("hidden")]] inline ScannedWord scan_control_word_bytewise(const char* start,
                                                                            const char* end) {
  ScannedWord w{};
  const char* p = start;
  while (p < end && is_word_letter(*p)) ++p;
  w.len = static_cast<std::size_t>(p - start);
  if (w.len <= 8)
    for (std::size_t i = 0; i < w.len; ++i)
      w.key |= static_cast<std::uint64_t>(static_cast<unsigned char>(start[i])) << (8 * i);
  w.numbered = p < end && (*p == '-' || is_word_digit(*p));
  if (w.numbered) {
    const bool negative = *p == '-';
    if (negative) ++p;
    // Past ten digits the value only grows, and it is clamped anyway.
    for (; p < end && is_word_digit(*p); ++p) {
      if (w.value < 10'000'000'000LL) w.value = w.value * 10 + (*p - '0');
      w.has_param = true;
    }
    if (negative) w.value = -w.value;
    w.value = std::clamp<long long>(w.value, INT_MIN, INT_MAX);
  }
  if (p < end && *p == ' ') ++p;
  w.end = p;
  return w;
}

// The value of n (0 to 8) decimal digits, the first in the lowest byte of `digits`:
// pairs, then fours, then all eight are combined with one multiplication each. The
// bytes past the digits are shifted out (in two steps, so that none is left for n = 0).
// Up to four digits (the usual parameter) take one step less.
[[gnu::visibility("hidden")]] inline std::uint32_t parse_digits(std::uint64_t digits, unsigned n) {
  if (n <= 4) {
    const unsigned half = 4 * (4 - n);
    std::uint64_t v = (((digits - 0x30303030ull) << half) << half) & 0xFFFFFFFFull;
    v = ((v & 0x0F0F0F0Full) * 2561) >> 8;
    return static_cast<std::uint32_t>(((v & 0x00FF00FFull) * 6553601) >> 16) & 0xFFFFu;
  }
  const unsigned half = 4 * (8 - n);
  std::uint64_t v = ((digits - 0x3030303030303030ull) << half) << half;
  v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return static_cast<std::uint32_t>(((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
}

// The same as scan_control_word_bytewise. Prose has a control word every few bytes, and
// their names and parameters vary in length: where 24 bytes are left, the ends of the
// name and of the digits are found from masks of letters and digits, without a branch
// per byte, and up to eight digits are read at once.
[[gnu::always_inline, gnu::visibility("hidden")]] inline ScannedWord scan_control_word(
    const char* start, const char* end) {
#if defined(__SSE2__)
  if (std::endian::native == std::endian::little && end - start >= 24) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    // Bytes within [lo, lo + span] compare equal to their minimum with lo + span.
    auto in_range = [](__m128i x, char lo, char span) {
      const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(lo));
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(span)), d)));
    };
    const unsigned letters = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 25);
    const unsigned digits = in_range(v, '0', 9);
    // The minus and the delimiter come from masks too: a load at an offset just found
    // would lengthen the chain that the next token waits for.
    const auto minus =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
    const auto space =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    const auto len = static_cast<unsigned>(std::countr_zero(~letters));
    const unsigned negative = (minus >> len) & 1u;
    const unsigned first = len + negative;  // where the digits start
    const auto n = static_cast<unsigned>(std::countr_zero(~(digits >> first)));
    // The word ends inside the sixteen bytes (and eight bytes from its digits on are input).
    if (first + n < 16 && n <= 8) {
      ScannedWord w;
      w.len = len;
      std::uint64_t name;
      std::memcpy(&name, start, 8);
      w.key = len <= 8 ? name & (~std::uint64_t{0} >> (64 - 8 * len)) : 0;
      w.numbered = negative != 0 || n != 0;
      w.has_param = n != 0;
      std::uint64_t bytes;
      std::memcpy(&bytes, start + first, 8);
      const long long value = parse_digits(bytes, n);
      w.value = negative ? -value : value;
      w.end = start + first + n + ((space >> (first + n)) & 1u);
      return w;
    }
  }
#endif
  return scan_control_word_bytewise(start, end);
}

}  // namespace richtext
