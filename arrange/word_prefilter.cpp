// The Aho-Corasick prefilter (see word_prefilter.h): a trie of the words, turned into a
// complete transition table over the classes of code units that occur in the words.
#include "arrange/word_prefilter.h"

#include <deque>
#include <map>

namespace scrivora {
namespace {

// Beyond this many table cells the prefilter gives up and reports every word present.
constexpr std::size_t MaxCells = std::size_t{1} << 24;

}  // namespace

WordPrefilter::WordPrefilter(const std::vector<std::u16string>& words) {
  nonempty_.reserve(words.size());
  class_of_.assign(0x10000, 0);
  for (const auto& w : words) {
    nonempty_.push_back(!w.empty());
    lengths_.push_back(static_cast<std::uint32_t>(w.size()));
    for (char16_t c : w)
      if (class_of_[c] == 0) class_of_[c] = static_cast<std::uint16_t>(classes_++);
  }
  std::size_t total = 1;
  for (const auto& w : words) total += w.size();
  if (total * classes_ > MaxCells) {
    complete_ = false;
    return;
  }

  // Trie, with 0 meaning "no edge" (the root is never a child).
  delta_.assign(total * classes_, 0);
  words_at_.assign(1, {});
  std::uint32_t states = 1;
  for (std::uint32_t i = 0; i < words.size(); ++i) {
    if (words[i].empty()) continue;
    std::uint32_t s = 0;
    for (char16_t c : words[i]) {
      std::uint32_t& next = delta_[s * classes_ + class_of_[c]];
      if (next == 0) {
        next = states++;
        words_at_.emplace_back();
      }
      s = next;
    }
    words_at_[s].push_back(i);
  }
  delta_.resize(std::size_t{states} * classes_);

  // Breadth-first: failure links, then missing edges filled from the failure state.
  std::vector<std::uint32_t> fail(states, 0);
  output_link_.assign(states, -1);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t k = 0; k < classes_; ++k)
    if (std::uint32_t child = delta_[k]) queue.push_back(child);
  while (!queue.empty()) {
    const std::uint32_t s = queue.front();
    queue.pop_front();
    const std::uint32_t f = fail[s];
    output_link_[s] = !words_at_[f].empty() ? static_cast<std::int32_t>(f) : output_link_[f];
    for (std::uint32_t k = 0; k < classes_; ++k) {
      std::uint32_t& next = delta_[std::size_t{s} * classes_ + k];
      if (next != 0) {
        fail[next] = delta_[std::size_t{f} * classes_ + k];
        queue.push_back(next);
      } else {
        next = delta_[std::size_t{f} * classes_ + k];
      }
    }
  }
}

std::vector<bool> WordPrefilter::present(std::u16string_view text) const {
  if (!complete_) return nonempty_;
  std::vector<bool> found(nonempty_.size(), false);
  std::vector<bool> reported(words_at_.size(), false);
  const std::uint16_t* classes = class_of_.data();
  const std::uint32_t* delta = delta_.data();
  std::uint32_t s = 0;
  for (char16_t c : text) {
    s = delta[std::size_t{s} * classes_ + classes[c]];
    // Each state's words are reported once; its output chain then is too.
    for (std::int32_t t = words_at_[s].empty() ? output_link_[s] : static_cast<std::int32_t>(s);
         t >= 0 && !reported[t]; t = output_link_[t]) {
      reported[t] = true;
      for (std::uint32_t w : words_at_[t]) found[w] = true;
    }
  }
  return found;
}

bool WordPrefilter::occurrences(std::u16string_view text,
                                std::vector<std::vector<std::int32_t>>& hits) const {
  if (!complete_) return false;
  hits.assign(nonempty_.size(), {});
  const std::uint16_t* classes = class_of_.data();
  const std::uint32_t* delta = delta_.data();
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    s = delta[std::size_t{s} * classes_ + classes[text[i]]];
    for (std::int32_t t = words_at_[s].empty() ? output_link_[s] : static_cast<std::int32_t>(s);
         t >= 0; t = output_link_[t])
      for (std::uint32_t w : words_at_[t])
        hits[w].push_back(static_cast<std::int32_t>(i + 1 - lengths_[w]));
  }
  return true;
}

}  // namespace scrivora
