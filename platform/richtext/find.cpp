// Text search over the document.
#include "platform/richtext/find.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/unicode/unicode.h"

namespace richtext {

namespace {

// Folds each code point by simple case folding, keeping the UTF-16 length so that
// positions in the folded text are positions in the original. ASCII folds by arithmetic
// (A-Z are its only letters that fold).
void fold_into(std::u16string_view s, std::u16string& out) {
  out.assign(s);
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      const char16_t c = s[i];
      if (c >= u'A' && c <= u'Z') out[i] = static_cast<char16_t>(c + 32);
      ++i;
      continue;
    }
    std::size_t at = i;
    const char32_t f = unicode::fold_case(unicode::next(s.data(), i, n));
    if (unicode::utf16_length(f) != i - at) continue;
    unicode::append(out.data(), at, f);
  }
}

std::u16string fold(std::u16string_view s) {
  std::u16string out;
  fold_into(s, out);
  return out;
}

// Whether a surrogate pair of `text` straddles position `at`.
bool inside_pair(std::u16string_view text, std::size_t at) {
  return at > 0 && at < text.size() && unicode::is_trail(text[at]) &&
         unicode::is_lead(text[at - 1]);
}

}  // namespace

std::int32_t find_text(std::u16string_view text, std::u16string_view needle, std::int32_t start,
                       std::int32_t end, MatchCase match_case, WholeWord whole_word) {
  auto n = static_cast<std::int32_t>(text.size());
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  if (needle.empty() || static_cast<std::int32_t>(needle.size()) > end - start) return -1;
  std::unique_ptr<unicode::WordBreaks> breaks;
  if (whole_word == WholeWord::Yes) breaks = std::make_unique<unicode::WordBreaks>(text);
  auto accept = [&](std::size_t at, std::size_t length) {
    if (!breaks || !breaks->ready()) return true;
    return breaks->is_boundary(at) && breaks->is_boundary(at + length);
  };
  const std::u16string_view hay = text.substr(0, static_cast<std::size_t>(end));
  if (match_case == MatchCase::Yes) {
    for (std::size_t at = hay.find(needle, static_cast<std::size_t>(start));
         at != std::u16string_view::npos; at = hay.find(needle, at + 1))
      if (accept(at, needle.size())) return static_cast<std::int32_t>(at);
    return -1;
  }
  // Without case: the text is folded a piece at a time from `start`, so a hit near the
  // start (FindNext after FindNext) costs only the pieces before it. Pieces overlap by
  // the needle's length, and never cut a surrogate pair that the whole text's fold
  // would keep together.
  const std::u16string pin = fold(needle);
  const std::size_t m = pin.size(), last_end = hay.size();
  constexpr std::size_t Piece = 1 << 16;
  std::u16string folded;
  for (std::size_t from = static_cast<std::size_t>(start); from + m <= last_end; from += Piece) {
    const std::size_t fold_from = inside_pair(hay, from) ? from - 1 : from;
    std::size_t piece_end = std::min(last_end, from + Piece + m - 1);
    if (inside_pair(hay, piece_end)) ++piece_end;
    fold_into(hay.substr(fold_from, piece_end - fold_from), folded);
    const std::size_t first_after = piece_end == last_end ? last_end + 1 : from + Piece;
    for (std::size_t at = folded.find(pin, from - fold_from); at != std::u16string::npos;
         at = folded.find(pin, at + 1)) {
      if (fold_from + at >= first_after) break;
      if (accept(fold_from + at, m)) return static_cast<std::int32_t>(fold_from + at);
    }
    if (piece_end == last_end) break;
  }
  return -1;
}

void word_at(std::u16string_view text, std::int32_t pos, std::int32_t& first, std::int32_t& last) {
  auto n = static_cast<std::int32_t>(text.size());
  pos = std::clamp(pos, 0, n);
  first = last = pos;
  if (n == 0) return;
  unicode::WordBreaks breaks(text);
  if (!breaks.ready()) return;
  const std::int32_t probe = pos >= n ? n - 1 : pos;
  last = static_cast<std::int32_t>(breaks.following(static_cast<std::size_t>(probe)));
  first = static_cast<std::int32_t>(breaks.preceding(static_cast<std::size_t>(last)));
}

}  // namespace richtext
