// String replacement and the simple case folding it compares by (see string_replace.h).
#include "caret/string_replace.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <string_view>

#include "platform/ole/com_error.h"
#include "platform/unicode/unicode.h"

namespace scrivora {
namespace {

// Whether a locale name ("tr_TR.UTF-8", "az", "tr-TR") names Turkish or Azerbaijani.
bool turkic_locale(std::string_view name) {
  if (name.size() < 2) return false;
  const std::string_view lang = name.substr(0, 2);
  if (lang != "tr" && lang != "az") return false;
  return name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@' || name[2] == '-';
}

}  // namespace

Folding user_folding() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return turkic_locale(value) ? Folding::Turkic : Folding::Default;
  }
  return Folding::Default;
}

void fold_case(std::u16string_view in, std::u16string& out, Folding folding) {
  const unicode::Folding options =
      folding == Folding::Turkic ? unicode::Folding::Turkic : unicode::Folding::Default;
  out.resize(in.size());
  const std::size_t n = in.size();
  const char16_t* src = in.data();
  char16_t* dst = out.data();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII fold by arithmetic (no table, no call); this loop vectorises. The
    // Turkic rules differ from the default only for I, which takes the slow path.
    std::size_t j = i;
    if (folding == Folding::Default) {
      while (j < n && src[j] < 0x80) {
        const char16_t c = src[j];
        dst[j] = static_cast<char16_t>(c + ((c >= u'A' && c <= u'Z') ? 32 : 0));
        ++j;
      }
    } else {
      while (j < n && src[j] < 0x80 && src[j] != u'I') {
        const char16_t c = src[j];
        dst[j] = static_cast<char16_t>(c + ((c >= u'A' && c <= u'Z') ? 32 : 0));
        ++j;
      }
    }
    i = j;
    if (i >= n) break;
    std::size_t next = i;
    const char32_t folded = unicode::fold_case(unicode::next(src, next, n), options);
    if (unicode::utf16_length(folded) == next - i) {
      std::size_t k = i;
      unicode::append(dst, k, folded);
    } else {
      std::copy(src + i, src + next, dst + i);
    }
    i = next;
  }
}

PatternSearcher::PatternSearcher(std::u16string_view pattern) : pattern_(pattern) {
  const std::size_t m = pattern_.size();
  std::fill(std::begin(skip_), std::end(skip_), m);
  for (std::size_t k = 0; m > 0 && k + 1 < m; ++k) skip_[pattern_[k] & 0xFF] = m - 1 - k;
}

namespace {

// Words are short: a loop beats a call to memcmp for the few units between the ends.
bool same_units(const char16_t* a, const char16_t* b, std::size_t n) {
  if (n > 16) return std::equal(a, a + n, b);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

std::size_t PatternSearcher::find(std::u16string_view text, std::size_t from) const {
  const std::size_t m = pattern_.size();
  const std::size_t n = text.size();
  if (m == 0 || from > n || n - from < m) return std::u16string_view::npos;
  const char16_t* t = text.data();
  const char16_t* p = pattern_.data();
  const char16_t first = p[0], last = p[m - 1];
  std::size_t i = from;
#if defined(__SSE2__)
  // Eight candidate starts at a time: those whose first and last code units match are
  // compared in full.
  // Words of a table often share their first and last letters: the second is checked
  // with them.
  const std::size_t second_at = m > 2 ? 1 : 0;
  const __m128i want_first = _mm_set1_epi16(static_cast<short>(first));
  const __m128i want_second = _mm_set1_epi16(static_cast<short>(p[second_at]));
  const __m128i want_last = _mm_set1_epi16(static_cast<short>(last));
  while (i + m - 1 + 8 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + second_at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi16(a, want_first), _mm_cmpeq_epi16(a2, want_second)),
        _mm_cmpeq_epi16(b, want_last))));
    while (mask) {
      const std::size_t k = static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
      if (m <= 3 || same_units(p + 2, t + i + k + 2, m - 3)) return i + k;
      mask &= mask - 1;
      mask &= mask - 1;  // each code unit sets two mask bits
    }
    i += 8;
  }
#endif
  if (m == 1) {
    for (; i < n; ++i)
      if (t[i] == first) return i;
    return std::u16string_view::npos;
  }
  // Horspool over the low byte of the code unit under the pattern's last position.
  while (i + m <= n) {
    const char16_t c = t[i + m - 1];
    if (c == last && same_units(p, t + i, m - 1)) return i;
    i += skip_[c & 0xFF];
  }
  return std::u16string_view::npos;
}

std::u16string replace_all(std::u16string text, std::u16string_view find, std::u16string_view with,
                           ole::LONG mode) {
  if (mode != static_cast<ole::LONG>(CompareMode::Binary) &&
      mode != static_cast<ole::LONG>(CompareMode::Text))
    throw ole::ComError(ole::E_INVALIDARG, u"Invalid procedure call or argument");
  if (find.empty()) return text;

  std::u16string folded_text, folded_find;
  std::u16string_view haystack = text, needle = find;
  const std::u16string_view source = text;
  if (mode == static_cast<ole::LONG>(CompareMode::Text)) {
    const Folding folding = user_folding();
    fold_case(text, folded_text, folding);
    fold_case(find, folded_find, folding);
    haystack = folded_text;
    needle = folded_find;
  }
  const PatternSearcher searcher(needle);
  std::size_t hit = searcher.find(haystack, 0);
  if (hit == std::u16string_view::npos) return text;

  // Folding keeps lengths, so positions in the folded text are positions in the original.
  std::u16string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (hit != std::u16string_view::npos) {
    out.append(source.substr(done, hit - done));
    out.append(with);
    done = hit + find.size();
    hit = searcher.find(haystack, done);
  }
  out.append(source.substr(done));
  return out;
}

}  // namespace scrivora
