// Text search over the document.
#include "platform/richtext/find.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <string>

namespace richtext {

namespace {

// Folds each code point by simple case folding, keeping the UTF-16 length so that
// positions in the folded text are positions in the original.
std::u16string fold(std::u16string_view s) {
  std::u16string out(s);
  auto n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    int32_t at = i;
    UChar32 c;
    U16_NEXT(s.data(), i, n, c);
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (U16_LENGTH(f) != i - at) continue;
    if (f <= 0xFFFF) {
      out[static_cast<std::size_t>(at)] = static_cast<char16_t>(f);
    } else {
      out[static_cast<std::size_t>(at)] = U16_LEAD(f);
      out[static_cast<std::size_t>(at) + 1] = U16_TRAIL(f);
    }
  }
  return out;
}

std::unique_ptr<icu::BreakIterator> word_breaks(std::u16string_view text,
                                                icu::UnicodeString& holder) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return nullptr;
  holder.setTo(false, text.data(), static_cast<int32_t>(text.size()));
  it->setText(holder);
  return it;
}

}  // namespace

std::int32_t find_text(std::u16string_view text, std::u16string_view needle, std::int32_t start,
                       std::int32_t end, MatchCase match_case, WholeWord whole_word) {
  auto n = static_cast<std::int32_t>(text.size());
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  if (needle.empty() || static_cast<std::int32_t>(needle.size()) > end - start) return -1;
  std::u16string folded_text, folded_needle;
  std::u16string_view hay = text.substr(0, static_cast<std::size_t>(end));
  std::u16string_view pin = needle;
  if (match_case == MatchCase::No) {
    folded_text = fold(hay);
    folded_needle = fold(needle);
    hay = folded_text;
    pin = folded_needle;
  }
  icu::UnicodeString holder;
  std::unique_ptr<icu::BreakIterator> breaks;
  if (whole_word == WholeWord::Yes) breaks = word_breaks(text, holder);
  for (std::size_t at = hay.find(pin, static_cast<std::size_t>(start));
       at != std::u16string_view::npos; at = hay.find(pin, at + 1)) {
    auto pos = static_cast<std::int32_t>(at);
    if (!breaks) return pos;
    auto last = pos + static_cast<std::int32_t>(pin.size());
    if (breaks->isBoundary(pos) && breaks->isBoundary(last)) return pos;
  }
  return -1;
}

void word_at(std::u16string_view text, std::int32_t pos, std::int32_t& first, std::int32_t& last) {
  auto n = static_cast<std::int32_t>(text.size());
  pos = std::clamp(pos, 0, n);
  first = last = pos;
  if (n == 0) return;
  icu::UnicodeString holder;
  auto breaks = word_breaks(text, holder);
  if (!breaks) return;
  int32_t probe = pos >= n ? n - 1 : pos;
  last = breaks->following(probe);
  first = breaks->preceding(last);
  if (first == icu::BreakIterator::DONE) first = 0;
  if (last == icu::BreakIterator::DONE) last = n;
}

}  // namespace richtext
