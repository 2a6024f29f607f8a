// The character services over ICU.
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/unicode/unicode.h"

namespace unicode {

char32_t fold_case(char32_t c, Folding folding) noexcept {
  const uint32_t options =
      folding == Folding::Turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), options));
}

bool is_letter_or_digit(char32_t c) noexcept {
  // Values past the last code point are turned away before the cast to ICU's signed type.
  if (c > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_ND_MASK)) != 0;
}

// The iterator reads through holder, so holder is declared first and is destroyed after it.
struct WordBreaks::State {
  icu::UnicodeString holder;
  std::unique_ptr<icu::BreakIterator> it;
  std::size_t length = 0;
};

WordBreaks::WordBreaks(std::u16string_view text) : state_(std::make_unique<State>()) {
  UErrorCode status = U_ZERO_ERROR;
  state_->it.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  // Set before the failure check, because following() returns it when there is no iterator.
  state_->length = text.size();
  if (U_FAILURE(status) || !state_->it) {
    state_->it.reset();
    return;
  }
  // Makes a read-only alias of the caller's text, not a copy; false says that no terminating null
  // is promised.
  state_->holder.setTo(false, text.data(), static_cast<int32_t>(text.size()));
  state_->it->setText(state_->holder);
}

// Defined here because State is complete only in this file.
WordBreaks::~WordBreaks() = default;

bool WordBreaks::ready() const noexcept {
  return state_->it != nullptr;
}

// Without an iterator every position counts as a boundary.
bool WordBreaks::is_boundary(std::size_t at) {
  return !state_->it || state_->it->isBoundary(static_cast<int32_t>(at));
}

std::size_t WordBreaks::following(std::size_t at) {
  if (!state_->it) return state_->length;
  const int32_t b = state_->it->following(static_cast<int32_t>(at));
  return b == icu::BreakIterator::DONE ? state_->length : static_cast<std::size_t>(b);
}

std::size_t WordBreaks::preceding(std::size_t at) {
  if (!state_->it) return 0;
  const int32_t b = state_->it->preceding(static_cast<int32_t>(at));
  return b == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(b);
}

}  // namespace unicode
