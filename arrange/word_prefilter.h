// WordPrefilter: one multi-pattern scan (Aho-Corasick) telling which of many words occur
// in a text at all. Words and text are compared exactly; callers fold both first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scrivora {

class WordPrefilter {
 public:
  // Words may repeat and may be empty (an empty word never occurs).
  explicit WordPrefilter(const std::vector<std::u16string>& words);

  // present[i] tells whether words[i] occurs in `text`. When the automaton would be too
  // large to build, every non-empty word is reported present (a safe answer).
  std::vector<bool> present(std::u16string_view text) const;
  // Where each word occurs in `text`: hits[i] holds the start of every occurrence of
  // words[i], overlapping ones too, in increasing order. False, with `hits` left alone,
  // when the automaton could not be built.
  bool occurrences(std::u16string_view text, std::vector<std::vector<std::int32_t>>& hits) const;

 private:
  std::vector<std::vector<std::uint32_t>> words_at_;  // per state: words ending exactly here
  std::vector<std::int32_t> output_link_;  // nearest proper suffix state with words, or -1
  std::vector<std::uint32_t> delta_;       // state * classes + class -> next state
  std::vector<std::uint16_t> class_of_;    // code unit -> class (0: in no word)
  std::uint32_t classes_ = 1;
  bool complete_ = true;
  std::vector<bool> nonempty_;
  std::vector<std::uint32_t> lengths_;  // per word
};

}  // namespace scrivora
