// String replacement shared by ReplaceAll and the arrangement pass: every occurrence,
// left to right, without overlaps, the inserted text never scanned again. Comparison
// mode 0 is exact; mode 1 compares by Unicode simple case folding, with the Turkic
// dotted/dotless i rules when the user's locale is Turkish or Azerbaijani.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace scrivora {

enum class CompareMode : ole::LONG { Binary = 0, Text = 1 };

enum class Folding { Default, Turkic };

// The folding that mode 1 uses for the user's locale (LC_ALL, LC_CTYPE, then LANG).
Folding user_folding();

// Simple, length-preserving case folding of `in` into `out` (resized to in.size()).
// A code point whose folded form would change its UTF-16 length is kept as it is.
void fold_case(std::u16string_view in, std::u16string& out, Folding folding);

// Finds `pattern` in `text` from `from` on; npos when absent. Exact comparison: callers
// that compare folded text fold both sides first.
class PatternSearcher {
 public:
  explicit PatternSearcher(std::u16string_view pattern);
  std::size_t find(std::u16string_view text, std::size_t from) const;

 private:
  std::u16string_view pattern_;
  std::size_t skip_[256];  // by the low byte of a code unit: the smallest safe shift
};

// Replaces every occurrence of `find` in `text` by `with`. Mode 0 exact, 1 case-insensitive
// as above; any other mode throws ole::ComError(E_INVALIDARG) and changes nothing. An empty
// `find` returns `text` unchanged.
// `text` is taken by value so that an unchanged text is handed back without a copy.
std::u16string replace_all(std::u16string text, std::u16string_view find, std::u16string_view with,
                           ole::LONG mode);

}  // namespace scrivora
