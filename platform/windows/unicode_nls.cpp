// The character services over the system's national-language functions: case folding
// from LCMapStringEx's lower-case mapping with the folding's own exceptions, letters and
// digits from GetStringTypeW, and word boundaries by the rules of the Unicode word
// segmentation algorithm over those classes, as ICU's root word breaks give them on Linux.
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "platform/unicode/unicode.h"
#include "platform/windows/win32.h"

namespace unicode {
namespace {

// Where simple case folding differs from lower case (it folds to the one form that all
// case variants of a letter share), and the signs that fold to letters, which some
// systems' lower-case tables leave as they are.
constexpr std::pair<char32_t, char32_t> FoldingExceptions[] = {
    {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5}, {0x00B5, 0x03BC}, {0x017F, 0x0073},
    {0x0130, 0x0130}, {0x0345, 0x03B9}, {0x03C2, 0x03C3}, {0x03D0, 0x03B2}, {0x03D1, 0x03B8},
    {0x03D5, 0x03C6}, {0x03D6, 0x03C0}, {0x03F0, 0x03BA}, {0x03F1, 0x03C1}, {0x03F5, 0x03B5},
    {0x1E9B, 0x1E61}, {0x1E9E, 0x00DF}, {0x1FBE, 0x03B9},
};

// The lower-case form of every character of the basic plane, made in one call.
const std::vector<char16_t>& lower_table() {
  // Building the static allocates and so can throw. It then stays unbuilt, fold_case returns its
  // input, and the next call tries again.
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> from(0x10000), to(0x10000);
    // Every entry must map to exactly one unit, so surrogates and the null go in as spaces. In
    // code order U+DBFF stands right before U+DC00, and the two would otherwise read as one pair.
    for (std::size_t c = 0; c < from.size(); ++c)
      from[c] = is_surrogate(static_cast<char32_t>(c)) ? u' ' : static_cast<char16_t>(c);
    from[0] = u' ';
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, win32::wide(from.data()),
                                static_cast<int>(from.size()), win32::wide(to.data()),
                                static_cast<int>(to.size()), nullptr, nullptr, 0);
    // Any other count means the mapping failed, and the table falls back to the identity. The
    // exceptions below still apply to it, and ASCII doesn't depend on it.
    if (n != static_cast<int>(to.size())) to = from;
    // An input that differs from its own index was a placeholder, so surrogates and the null get
    // themselves back instead of a space.
    for (std::size_t c = 0; c < to.size(); ++c)
      if (from[c] != static_cast<char16_t>(c)) to[c] = static_cast<char16_t>(c);
    // Last, so that these win over whatever the system returned. U+0130 maps to itself here, which
    // keeps it unfolded unless the folding is Turkic.
    for (const auto& [c, folded] : FoldingExceptions) to[c] = static_cast<char16_t>(folded);
    return to;
  }();
  return table;
}

// The CT_CTYPE1 flags of one character, or 0 if the system call fails. A character above the basic
// plane goes in as two units, and the flags of the first one stand for the pair. The caller must
// have ruled out values above 0x10FFFF.
WORD type1_of(char32_t c) {
  wchar_t units[2];
  int n = 1;
  if (c <= 0xFFFF) {
    units[0] = static_cast<wchar_t>(c);
  } else {
    units[0] = static_cast<wchar_t>(lead_of(c));
    units[1] = static_cast<wchar_t>(trail_of(c));
    n = 2;
  }
  WORD types[2] = {0, 0};
  if (!GetStringTypeW(CT_CTYPE1, units, n, types)) return 0;
  return types[0];
}

// The CT_CTYPE3 flags, asked for the basic plane only. A character above it gives 0 and so is
// never taken for a combining mark.
WORD type3_of(char32_t c) {
  if (c > 0xFFFF) return 0;
  const wchar_t unit = static_cast<wchar_t>(c);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE3, &unit, 1, &type)) return 0;
  return type;
}

// Callers ask this only after the system has reported a digit, so it doesn't matter that the range
// also covers signs that aren't digits.
bool is_superscript_digit(char32_t c) {
  return c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0x2070 && c <= 0x209F);
}

}  // namespace

// The Turkic pair is handled before the ASCII shortcut and the table, because both would give
// other results: 0x49 would become 0x69, and 0x130 would stay as it is.
char32_t fold_case(char32_t c, Folding folding) noexcept {
  if (folding == Folding::Turkic) {
    if (c == 0x49) return 0x131;
    if (c == 0x130) return 0x69;
  }
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  if (c <= 0xFFFF) {
    // The first use of the table allocates, and an exception leaving a noexcept function would end
    // the program. Without the table the character counts as its own folding.
    try {
      return lower_table()[c];
    } catch (...) {
      return c;
    }
  }
  if (c > 0x10FFFF) return c;
  wchar_t in[2] = {static_cast<wchar_t>(lead_of(c)), static_cast<wchar_t>(trail_of(c))};
  wchar_t out[2] = {0, 0};
  // The mapping is taken only if it is again one whole surrogate pair; anything else leaves the
  // character unfolded.
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, 2, out, 2, nullptr, nullptr, 0) !=
          2 ||
      !is_lead(static_cast<char16_t>(out[0])) || !is_trail(static_cast<char16_t>(out[1])))
    return c;
  // The constant is (0xD800 << 10) + 0xDC00 - 0x10000, which takes off both surrogate bases and
  // adds the plane offset in one step. U+10400 maps to D801 DC28, and 0x3600400 + 0xDC28 -
  // 0x35FDC00 gives 0x10428.
  return (static_cast<char32_t>(out[0]) << 10) + static_cast<char32_t>(out[1]) - 0x35FDC00u;
}

bool is_letter_or_digit(char32_t c) noexcept {
  if (c < 0x80)
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  if (c > 0x10FFFF || is_surrogate(c)) return false;
  const WORD t1 = type1_of(c);
  // Digits are settled before letters, so a superscript digit is refused even if the system also
  // flags it as alphabetic.
  if (t1 & C1_DIGIT) return !is_superscript_digit(c);
  if (!(t1 & C1_ALPHA)) return false;
  // Combining marks count as letters for the system, not for the character database.
  return !(type3_of(c) & (C3_NONSPACING | C3_VOWELMARK));
}

namespace {

// No rule in boundaries() joins Other or Ideograph to a neighbour, so such a character is a word
// of its own, apart from marks that follow it.
enum class Word : unsigned char {
  Other,
  CR,
  LF,
  Newline,
  Extend,
  Format,
  Katakana,
  ALetter,
  Hebrew,
  SingleQuote,
  DoubleQuote,
  MidNumLet,
  MidLetter,
  MidNum,
  Numeric,
  ExtendNumLet,
  Space,
  Ideograph
};

Word word_class(char32_t c) {
  switch (c) {
    case 0x0D:
      return Word::CR;
    case 0x0A:
      return Word::LF;
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return Word::Newline;
    case 0x27:
      return Word::SingleQuote;
    case 0x22:
      return Word::DoubleQuote;
    case 0x2E:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0xFE52:
    case 0xFF07:
    case 0xFF0E:
      return Word::MidNumLet;
    case 0x3A:
    case 0xB7:
    case 0x387:
    case 0x55F:
    case 0x5F4:
    case 0x2027:
    case 0xFE13:
    case 0xFE55:
    case 0xFF1A:
      return Word::MidLetter;
    case 0x2C:
    case 0x3B:
    case 0x37E:
    case 0x589:
    case 0x60C:
    case 0x60D:
    case 0x66C:
    case 0x7F8:
    case 0x2044:
    case 0xFE10:
    case 0xFE14:
    case 0xFE50:
    case 0xFE54:
    case 0xFF0C:
    case 0xFF1B:
      return Word::MidNum;
    case 0x5F:
    case 0x203F:
    case 0x2040:
    case 0x2054:
    case 0xFE33:
    case 0xFE34:
    case 0xFE4D:
    case 0xFE4E:
    case 0xFE4F:
    case 0xFF3F:
      return Word::ExtendNumLet;
    case 0x20:
    case 0x1680:
    case 0x3000:
      return Word::Space;
    case 0xAD:
    case 0x200E:
    case 0x200F:
    case 0x2060:
    case 0xFEFF:
      return Word::Format;
    case 0x200D:
    case 0x200C:
      return Word::Extend;
    default:
      break;
  }
  if (c < 0x80) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return Word::ALetter;
    if (c >= U'0' && c <= U'9') return Word::Numeric;
    return Word::Other;
  }
  if (c >= 0x2000 && c <= 0x200A && c != 0x2007) return Word::Space;
  // Must come before the ideograph test: U+309B and U+309C also lie inside its 0x3040 to 0x309F
  // range.
  if ((c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FF) ||
      (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9D) || c == 0x3031 || c == 0x3032 ||
      c == 0x3033 || c == 0x3034 || c == 0x3035 || c == 0x309B || c == 0x309C)
    return Word::Katakana;
  // Hebrew letters are kept apart from ALetter because only they join with a quote: a single one
  // after them, or a double one between two of them.
  if (c >= 0x5D0 && c <= 0x5EA) return Word::Hebrew;
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
      (c >= 0x3040 && c <= 0x309F) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0x20000 && c <= 0x3FFFF))
    return Word::Ideograph;
  if (is_surrogate(c)) return Word::Other;
  // Marks are tested before letters, since a mark that is also flagged alphabetic would otherwise
  // become a letter and start a unit of its own.
  const WORD t3 = type3_of(c);
  if (t3 & (C3_NONSPACING | C3_VOWELMARK)) return Word::Extend;
  const WORD t1 = type1_of(c);
  if (t1 & C1_DIGIT) return is_superscript_digit(c) ? Word::Other : Word::Numeric;
  if (t1 & C1_ALPHA) return Word::ALetter;
  return Word::Other;
}

bool letter(Word w) {
  return w == Word::ALetter || w == Word::Hebrew;
}
// The apostrophe and the full stop are in this set and in mid_num, so they can join two letters or
// two digits, but not a letter and a digit.
bool mid_letter(Word w) {
  return w == Word::MidLetter || w == Word::MidNumLet || w == Word::SingleQuote;
}
bool mid_num(Word w) {
  return w == Word::MidNum || w == Word::MidNumLet || w == Word::SingleQuote;
}
bool hard_break(Word w) {
  return w == Word::CR || w == Word::LF || w == Word::Newline;
}

// Boundaries of `text`: entry i says whether a word boundary is before text[i].
std::vector<bool> boundaries(std::u16string_view text) {
  const std::size_t n = text.size();
  std::vector<bool> out(n + 1, false);
  // For empty text both ends are the same single entry. The result is therefore never empty, and
  // an empty vector is free to mean failure.
  out[0] = out[n] = true;
  // Characters with their classes, marks and format characters joined to the one before.
  struct Unit {
    std::size_t at;
    Word word;
  };
  std::vector<Unit> units;
  for (std::size_t i = 0; i < n;) {
    const std::size_t at = i;
    const Word w = word_class(next(text.data(), i, n));
    // A mark at the start of the text, or right after a line break, has nothing to join and
    // becomes a unit itself.
    if ((w == Word::Extend || w == Word::Format) && !units.empty() &&
        !hard_break(units.back().word))
      continue;  // joins the character before (no boundary inside)
    units.push_back({at, w});
  }
  // Looking past the end gives Other, so a quote that ends the text isn't joined to the letter
  // before it.
  auto word_at = [&](std::size_t k) { return k < units.size() ? units[k].word : Word::Other; };
  // Each round decides the boundary between units k-1 and k; the first matching rule wins, so line
  // breaks come before the word rules. In "can't" the quote joins at k=3 because a letter follows,
  // and the t joins at k=4 because a letter stands two back. In "a.5" neither side joins.
  for (std::size_t k = 1; k < units.size(); ++k) {
    const Word before = units[k - 1].word, after = units[k].word;
    bool join = false;
    if (before == Word::CR && after == Word::LF)
      join = true;
    else if (hard_break(before) || hard_break(after))
      join = false;
    else if (before == Word::Space && after == Word::Space)
      join = true;
    else if (letter(before) && letter(after))
      join = true;
    else if (letter(before) && mid_letter(after) && letter(word_at(k + 1)))
      join = true;
    else if (k >= 2 && letter(word_at(k - 2)) && mid_letter(before) && letter(after))
      join = true;
    else if (before == Word::Hebrew && after == Word::SingleQuote)
      join = true;
    else if (before == Word::Hebrew && after == Word::DoubleQuote && word_at(k + 1) == Word::Hebrew)
      join = true;
    else if (k >= 2 && word_at(k - 2) == Word::Hebrew && before == Word::DoubleQuote &&
             after == Word::Hebrew)
      join = true;
    else if (before == Word::Numeric && after == Word::Numeric)
      join = true;
    else if (letter(before) && after == Word::Numeric)
      join = true;
    else if (before == Word::Numeric && letter(after))
      join = true;
    else if (k >= 2 && word_at(k - 2) == Word::Numeric && mid_num(before) && after == Word::Numeric)
      join = true;
    else if (before == Word::Numeric && mid_num(after) && word_at(k + 1) == Word::Numeric)
      join = true;
    else if (before == Word::Katakana && after == Word::Katakana)
      join = true;
    else if ((letter(before) || before == Word::Numeric || before == Word::Katakana ||
              before == Word::ExtendNumLet) &&
             after == Word::ExtendNumLet)
      join = true;
    else if (before == Word::ExtendNumLet &&
             (letter(after) || after == Word::Numeric || after == Word::Katakana))
      join = true;
    // Only the first code unit of a unit is written. The second half of a pair and any joined
    // marks keep their false.
    out[units[k].at] = !join;
  }
  return out;
}

}  // namespace

// One entry per code unit plus one for the end, or none at all if the analysis failed.
struct WordBreaks::State {
  std::vector<bool> at;
};

WordBreaks::WordBreaks(std::u16string_view text) : state_(std::make_unique<State>()) {
  try {
    state_->at = boundaries(text);
  } catch (...) {
    state_->at.clear();
  }
}

WordBreaks::~WordBreaks() = default;

bool WordBreaks::ready() const noexcept {
  return !state_->at.empty();
}

// Positions past the end count as boundaries, and after a failure so does every position.
bool WordBreaks::is_boundary(std::size_t at) {
  return at >= state_->at.size() || state_->at[at];
}

// Searches strictly after `at` and gives the text's length if nothing is found. "ab cd" has
// boundaries at 0, 2, 3 and 5, so following(0) is 2 and following(3) is 5.
std::size_t WordBreaks::following(std::size_t at) {
  const std::size_t n = state_->at.empty() ? 0 : state_->at.size() - 1;
  for (std::size_t i = at + 1; i < n; ++i)
    if (state_->at[i]) return i;
  return n;
}

std::size_t WordBreaks::preceding(std::size_t at) {
  // The decrement comes before the body, so the search starts at at-1 and stops at 1; 0 is the
  // answer when nothing is found. In "ab cd", preceding(5) is 3, and preceding(99) is clamped to 6
  // and gives 5.
  for (std::size_t i = std::min(at, state_->at.size()); i-- > 1;)
    if (state_->at[i]) return i;
  return 0;
}

}  // namespace unicode
