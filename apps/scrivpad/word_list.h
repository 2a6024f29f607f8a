// Word list files for the words panel: one arrangeable word per line, then optional
// style letters (B bold, I italic, U underline, S strike-through, in any order) and an
// optional colour as #RRGGBB. Blank lines and lines starting with ';' are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"

namespace scrivpad {

struct ArrangeableWord {
  std::u16string word;
  bool bold = false;
  bool italic = false;
  bool strike_thru = false;
  bool underlined = false;
  ole::LONG color = 0;  // 0x00BBGGRR
};

struct WordListLine {
  int line = 0;  // from 1
  std::string message;
};

struct WordList {
  std::vector<ArrangeableWord> words;
  std::vector<WordListLine> errors;  // lines that were skipped, and why
};

WordList parse_word_list(std::string_view utf8_text);

// The style letters of a word ("BI"), as the panel shows them.
std::u16string style_letters(const ArrangeableWord& word);

}  // namespace scrivpad
