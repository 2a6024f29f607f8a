// The arrangement pass over the box: for each table word, in table order, the selection
// colour is set, the whole document is read as RTF, the word's fragment is put in the
// place of every occurrence in the document text and the result written back; then the
// caret is restored and the caret style reset to the box's font, all under the draw lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arrange/rtf_text_map.h"
#include "control/box.h"

namespace scrivora {

// A view of the control's word table; entries 1..word_count of both arrays are used.
struct ArrangeTable {
  VARIANT_BOOL arrange_words = 0;
  LONG word_count = 0;
  LONG arrange_color = 0;
  const std::u16string* word_text = nullptr;
  const std::u16string* word_format = nullptr;
};

enum class ArrangeStrategy {
  // Every word is searched for in every RTF read.
  Straightforward,
  // One scan of the first RTF read's document text tells which words can occur; the
  // others are written back unchanged without a search, unless host code runs meanwhile.
  Prefiltered,
};

// Runs one pass. `host_activity` counts events raised to the host; when it changes during
// the pass, host code ran and every remaining word is searched for. Box failures propagate
// after the draw lock has been released.
void run_arrangement(Box& box, const ArrangeTable& table, ArrangeStrategy strategy,
                     const unsigned long* host_activity);

// The text put in the place of an occurrence: the fragment, or the bare word when the
// fragment holds no control word (its space would otherwise become document text).
std::u16string_view arrangement_replacement(std::u16string_view fragment);

// Replaces, in `rtf`, every occurrence of `folded_word` (compared with `folded_rtf`, the
// same-length folded copy of `rtf`) that lies wholly inside one document-text run.
// Returns false and leaves `out` alone when there is none.
bool replace_in_text(std::u16string_view rtf, std::u16string_view folded_rtf,
                     const std::vector<TextRun>& runs, std::u16string_view folded_word,
                     std::u16string_view replacement, std::u16string& out);

}  // namespace scrivora
