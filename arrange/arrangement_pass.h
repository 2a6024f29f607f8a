// The arrangement pass over the box: for each table word, in table order, the selection
// colour is set, the whole document is read as RTF, the word's fragment is put in the
// place of every occurrence in the document text and the result written back; then the
// caret is restored and the caret style reset to the box's font, all under the draw lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arrange/rtf_text_map.h"
#include "caret/string_replace.h"
#include "control/box.h"

namespace scrivora {

// How an occurrence is matched and what is put in its place. All off: the fragment is put
// in front of every occurrence, inside longer words too, its formatting holds on after
// the word, and the matched letters take the stored form of the word.
struct ArrangeSwitchSet {
  // An occurrence matches only where the document-text characters just before and just
  // after it are not word characters (see is_word_character).
  bool whole_words = false;
  // The fragment and the word are put in a group of their own, so the formatting ends
  // with the word and the text after it keeps the formatting it had.
  bool word_only = false;
  // The matched letters stay as they were typed.
  bool keep_case = false;

  bool any() const { return whole_words || word_only || keep_case; }
  friend bool operator==(const ArrangeSwitchSet&, const ArrangeSwitchSet&) = default;
};

// A view of the control's word table; entries 1..word_count of both arrays are used.
struct ArrangeTable {
  VARIANT_BOOL arrange_words = 0;
  LONG word_count = 0;
  LONG arrange_color = 0;
  const std::u16string* word_text = nullptr;
  const std::u16string* word_format = nullptr;
  ArrangeSwitchSet switches{};
};

// Word characters for whole-word matching: Unicode letters (general category L), decimal
// digits (Nd) and the underscore. Anything else, and the start and end of the document,
// is a boundary.
bool is_word_character(char32_t c);

// Whether the occurrence at text[at, at + length) of a document text stands as a whole
// word: the characters just before and after it are no word characters (a surrogate pair
// counts as its code point, an unpaired surrogate as no word character, and the start and
// the end of the text as boundaries).
bool whole_word_at(std::u16string_view text, std::size_t at, std::size_t length);

enum class ArrangeStrategy {
  // Every word is searched for in every RTF read.
  Straightforward,
  // One scan of the first RTF read's document text tells which words can occur; the
  // others are written back unchanged without a search, unless host code runs meanwhile.
  Prefiltered,
  // The result computed over the box's runs, only where the document changed since the
  // last pass (incremental_pass.h); Prefiltered where the box or the table does not allow it.
  Incremental,
};

struct ArrangeMemory;

// Runs one pass. `host_activity` counts events raised to the host; when it changes during
// the pass, host code ran and every remaining word is searched for. Box failures propagate
// after the draw lock has been released. `memory` is what the incremental strategy keeps
// between the passes of one control (without it, Incremental is Prefiltered).
void run_arrangement(Box& box, const ArrangeTable& table, ArrangeStrategy strategy,
                     const unsigned long* host_activity, ArrangeMemory* memory = nullptr);

// The iterations for the words first_word..word_count of the table (the selection colour
// set, TextRTF read, the word replaced, TextRTF written), Straightforward or Prefiltered.
void arrange_iterations(Box& box, const ArrangeTable& table, ArrangeStrategy strategy,
                        const unsigned long* host_activity, LONG first_word);

// The text put in the place of an occurrence: the fragment, or the bare word when the
// fragment holds no control word (its space would otherwise become document text).
std::u16string_view arrangement_replacement(std::u16string_view fragment);

// An RTF string with what the replacement needs of it: its folded copy (same length)
// and its document-text runs.
struct SearchableRtf {
  std::u16string rtf;
  std::u16string folded;
  std::vector<TextRun> runs;

  void assign(std::u16string text, Folding folding);
  // The same, with the runs of `text` already mapped.
  void assign(std::u16string text, Folding folding, std::vector<TextRun> text_runs);
  // The same as assign(text), folding again only the part of `text` that differs from
  // `previous.rtf` (a string most of which is unchanged reuses the rest of its fold).
  void assign_near(std::u16string_view text, Folding folding, const SearchableRtf& previous);
};

// Puts `replacement` in the place of every occurrence of `folded_word` that lies wholly
// inside one document-text run of `in`, and fills `out` with the result, its folded copy
// and its runs (derived from those of `in`, not by scanning again). `replacement` is
// control words ending in a space, then the word (`text_offset` is where the word
// starts), or the word alone (`text_offset` 0). Returns false, leaving `out` alone, when
// nothing occurs.
// What of `out` is made: everything, or the RTF alone (when it will not be searched).
enum class Derive { All, RtfOnly };
bool replace_in_text(const SearchableRtf& in, std::u16string_view folded_word,
                     std::u16string_view replacement, std::size_t text_offset, Folding folding,
                     SearchableRtf& out, Derive derive = Derive::All);

// The same under switches that are not all off, on an RTF string with its folded copy and
// its text map (decoded, with DecodeText::Yes, when whole words are asked for): the
// fragment goes in the place of every occurrence that lies wholly inside one
// document-text run and that the switches accept, into `out`, which receives the RTF
// only. Returns false, leaving `out` alone, when nothing matches.
bool replace_with_switches(std::u16string_view rtf, std::u16string_view folded,
                           const RtfTextMap& map, std::u16string_view folded_word,
                           std::u16string_view replacement, std::size_t text_offset,
                           ArrangeSwitchSet switches, std::u16string& out);

}  // namespace scrivora
