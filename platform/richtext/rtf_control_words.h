// The table of RTF control words the reader understands: name, kind, handler and
// default parameter. The parser dispatches by kind; words not in the table are
// ignored (and skipped with their group after \*).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

}  // namespace richtext
