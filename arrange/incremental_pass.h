// The incremental strategy of the arrangement pass: the result of the straightforward
// pass computed over the box's runs instead of its RTF, and only over the paragraphs that
// changed since the last pass, with the box's edit-level operations.
//
// Why this gives the same document. With every switch off, an iteration only puts letters
// in the word's stored form and switches formatting on: from the start of each occurrence
// to the next control word of the box's RTF that switches it off (a colour: to the next
// colour word). The box writes one control word per change of formatting and one per
// paragraph, and a character that is not plain ASCII as an escape, so the RTF text runs and
// those control words follow from the runs alone, and so does every iteration. What comes
// before a changed paragraph is left as it was when the last pass verified that a pass over
// it changes nothing; formatting it switched on only reaches on into text that has it on
// already. What comes after is reached only by formatting that leaves the changed
// paragraphs, which is checked against the run there; when it would change something the
// paragraphs taken grow. The switches change what is accepted and what is switched on:
// whole words are checked on the box's text, which is the document text its RTF reads back
// as (every unit that is not plain goes out as \uN, a paragraph as \par), a fragment in a
// group of its own switches its formatting on over the word alone (the group's end
// restores the run's), and letters kept as typed are not written. Whenever a case is not
// covered (RTF the box keeps beside its
// text, formatting its RTF does not read back as it is, a stored word that is not plain
// ASCII, host code that changed the document during the pass), the pass falls back to the
// RTF iterations from the point reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arrange/arrangement_pass.h"
#include "caret/string_replace.h"
#include "control/box.h"

namespace scrivora {

// What the incremental strategy keeps between the passes of one control.
struct ArrangeMemory {
  // A pass over the document as the last pass left it would change nothing at any of its
  // iterations (outside the range changed since, it still holds).
  bool fixed = false;
  // The document as the last pass left it reads back from its RTF as it is.
  bool exact = false;
  // The table and folding that `fixed` holds for.
  std::vector<std::u16string> words, formats;
  LONG color = 0;
  ArrangeSwitchSet switches{};
  Folding folding = Folding::Default;
  // How much the last pass took (for tests and benchmarks): the paragraphs simulated, and
  // whether it fell back to the RTF iterations.
  LONG simulated = 0;
  bool fell_back = false;
};

// The iterations of one pass, one per table word, under the draw lock, with the caret
// saved; the caller restores it and resets the caret style. False when the box or the table does not allow
// it and nothing has been done.
// The prefilter of the table's folded words, built once per table (arrangement_pass.cpp).
class WordPrefilter;
const WordPrefilter& prefilter_for(const ArrangeTable& table, Folding folding);

bool run_incremental_iterations(Box& box, const ArrangeTable& table,
                                const unsigned long* host_activity, ArrangeMemory& memory);

}  // namespace scrivora
