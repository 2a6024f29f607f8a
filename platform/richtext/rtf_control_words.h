// The table of RTF control words the reader understands: name, kind, handler and
// default parameter. The parser dispatches by kind; words not in the table are
// ignored (and skipped with their group after \*).
#pragma once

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

// The hash the table is indexed by, built a character at a time so that the tokenizer
// can hash a name while it scans it: start from ControlWordHash.
inline constexpr std::uint32_t ControlWordHash = 2166136261u;
constexpr std::uint32_t hash_control_word(std::uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

// The row for a control word, or null; `hash` is the name's. Called for every control
// word, so kept inside the library (a direct call, not one through the symbol table).
[[gnu::visibility("hidden")]] const ControlWord* find_control_word(std::string_view name,
                                                                   std::uint32_t hash);
const ControlWord* find_control_word(std::string_view name);

}  // namespace richtext
