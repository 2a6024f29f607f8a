// The table of RTF control words the reader understands: name, kind, handler and
// default parameter, and the scanner that reads a word's name and parameter. The parser
// dispatches by kind; words not in the table are ignored (and skipped with their group
// after \*).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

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

// Every row of the table.
std::span<const ControlWord> control_words();

// What a destination word makes of its group's text: the table decides once, for the
// reader and for every tool that finds the document's text in RTF through it.
enum class DestinationText : unsigned char {
  None,       // not a destination word
  Text,       // read as text
  Skipped,    // not read, nor anything inside it
  Holder,     // not read, but a group inside may show its text (ShowsHeld)
  ShowsHeld,  // inside a Holder: read in the destination the holder stands in
  Table,      // read into a table of the document (fonts, colours, list numbers)
};
DestinationText destination_text(const ControlWord& word);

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

// A word's parameter from p, just past its name, and the space that ends the word, if
// there is one: fills value, has_param and numbered, and returns where the word ends.
[[gnu::always_inline, gnu::visibility("hidden")]] inline const char* scan_word_parameter(
    const char* p, const char* end, ScannedWord& w) {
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
  return p;
}

// The word from `start` (a letter) on. Byte by byte: names and parameters are a few
// bytes, and loops whose ends the processor predicts beat computing the ends from masks,
// whose chain of steps the next token would wait for. Inline and hidden, so that the
// tokenizer does not call it through the library's symbol table.
[[gnu::always_inline, gnu::visibility("hidden")]] inline ScannedWord scan_control_word(
    const char* start, const char* end) {
  ScannedWord w{};
  const char* p = start;
  while (p < end && is_word_letter(*p)) ++p;
  w.len = static_cast<std::size_t>(p - start);
  if (w.len <= 8) {
    if (std::endian::native == std::endian::little && end - start >= 8) {
      std::memcpy(&w.key, start, 8);
      if (w.len < 8) w.key &= (std::uint64_t{1} << (8 * w.len)) - 1;
    } else {
      for (std::size_t i = 0; i < w.len; ++i)
        w.key |= static_cast<std::uint64_t>(static_cast<unsigned char>(start[i])) << (8 * i);
    }
  }
  w.end = scan_word_parameter(p, end, w);
  return w;
}

}  // namespace richtext
