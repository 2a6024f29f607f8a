// What the writer knows of the RTF it wrote, kept so that a new string that mostly
// repeats it can be read again without reading the parts that repeat: for each
// paragraph, where its RTF starts, the character state a reader holds there, and
// whether reading that paragraph's RTF gives back exactly the paragraph written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/richtext/rtf_parser.h"

namespace richtext {

struct RtfMarks {
  // Each paragraph's start, and its state: an index into `states` with the flags below.
  struct Para {
    std::uint32_t start = 0;
    std::uint32_t state = 0;
  };
  // The reader's paragraph format at the start is that of the paragraph before (or the
  // default for the first): known only when that format reads back as itself.
  static constexpr std::uint32_t Known = 1u << 31;
  // Reading the paragraph's RTF from its start state gives back its text, runs and
  // format exactly, and ends in the next paragraph's start state.
  static constexpr std::uint32_t Exact = 1u << 30;
  static constexpr std::uint32_t IndexMask = Exact - 1;

  bool usable = false;  // false: the marks tell nothing (fonts or colours beyond a reader's tables)
  std::size_t body = 0;  // where the first paragraph starts, after the tables
  std::vector<Para> paras;
  std::vector<RtfChar> states;

  const RtfChar& state(std::size_t para) const { return states[paras[para].state & IndexMask]; }
  bool known(std::size_t para) const { return (paras[para].state & Known) != 0; }
  bool exact(std::size_t para) const { return (paras[para].state & Exact) != 0; }
};

}  // namespace richtext
