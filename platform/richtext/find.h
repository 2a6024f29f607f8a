// Searching the document text: exact or case-insensitive (Unicode simple case
// folding, so Cyrillic, Greek and accented Latin fold as users expect), optionally
// whole words only (Unicode word boundaries).
#pragma once

#include <cstdint>
#include <string_view>

namespace richtext {

enum class MatchCase { No, Yes };
enum class WholeWord { No, Yes };

// The first occurrence of `needle` that lies inside [start, end) of `text`, or -1.
// An empty needle finds nothing.
std::int32_t find_text(std::u16string_view text, std::u16string_view needle, std::int32_t start,
                       std::int32_t end, MatchCase match_case, WholeWord whole_word);

// The word around pos, as [first, last) by Unicode word boundaries.
void word_at(std::u16string_view text, std::int32_t pos, std::int32_t& first, std::int32_t& last);

}  // namespace richtext
