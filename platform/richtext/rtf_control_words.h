// The table of RTF control words the reader understands: name, kind, handler and
// default parameter. The parser dispatches by kind; words not in the table are
// ignored (and skipped with their group after \*).
#pragma once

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

// The row for a control word, or null.
const ControlWord* find_control_word(std::string_view name);

}  // namespace richtext
