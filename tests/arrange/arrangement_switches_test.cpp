// The arrangement pass with its switches (whole words, formatting limited to the word,
// case as typed): named cases, and the fast pass against a reference that works on the
// decoded document text, on random documents and tables, for all eight combinations.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <random>
#include <string>
#include <vector>

#include "arrange/arrangement_pass.h"
#include "arrange/rtf_text_map.h"
#include "caret/string_replace.h"
#include "platform/ole/bstr.h"
#include "tests/support/fake_box.h"

namespace scrivora {
namespace {

using testing::FakeBox;

// Bit 0 sets the first switch, bit 1 the second and bit 2 the third, by position in the braces, so
// the order of the fields in ArrangeSwitchSet matters. For example, 5 gives {true, false, true}.
ArrangeSwitchSet switches_of(int bits) {
  return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// ---- The reference ----

bool reference_word_character(UChar32 c) {
  // u_isdigit takes decimal digits of every script, not only 0 to 9. Anything else, such as a
  // space, punctuation or an emoji, bounds a word.
  return c == u'_' || u_isalpha(c) || u_isdigit(c);
}

// The code point that ends just before `at`, or starts at `at`, in `text`.
UChar32 code_point_before(const std::u16string& text, std::size_t at) {
  // Needs at >= 1; the caller tests for the start of the text first.
  const char16_t last = text[at - 1];
  // A trail surrogate counts as half of a pair only when a lead stands before it; an unpaired one
  // is returned as it is.
  if (U16_IS_TRAIL(last) && at >= 2 && U16_IS_LEAD(text[at - 2]))
    return U16_GET_SUPPLEMENTARY(text[at - 2], last);
  return last;
}
UChar32 code_point_at(const std::u16string& text, std::size_t at) {
  // Needs at < text.size(); the caller tests for the end of the text first.
  const char16_t first = text[at];
  if (U16_IS_LEAD(first) && at + 1 < text.size() && U16_IS_TRAIL(text[at + 1]))
    return U16_GET_SUPPLEMENTARY(first, text[at + 1]);
  return first;
}

// One word's replacement, character by character over the decoded text: every document
// character knows its place in the RTF and its run; an occurrence is a stretch of one
// run whose folded form is the folded word, taken left to right without overlap.
std::u16string reference_replace(const std::u16string& rtf, const std::u16string& word,
                                 const std::u16string& fragment, ArrangeSwitchSet sw) {
  // An empty word has m = 0, so the loop below would read run_of before its first element and
  // would never move on after a match.
  if (word.empty()) return rtf;
  const RtfTextMap map = map_rtf_text(rtf, DecodeText::Yes);
  const std::u16string& text = map.text;
  constexpr std::size_t None = std::u16string::npos;
  // Text units that belong to no run keep None. They can't be part of a match, but they still
  // count as neighbours in the whole-word test.
  std::vector<std::size_t> rtf_at(text.size(), None), run_of(text.size(), None);
  // Inside a run, text and RTF correspond unit for unit, so one offset k serves both sides.
  for (std::size_t r = 0; r < map.runs.size(); ++r)
    for (std::size_t k = 0; k < map.runs[r].end - map.runs[r].begin; ++k) {
      rtf_at[map.text_at[r] + k] = map.runs[r].begin + k;
      run_of[map.text_at[r] + k] = r;
    }
  std::u16string folded_word, candidate;
  fold_case(word, folded_word, Folding::Default);
  // The folded length is also the width cut from the text and from the RTF. This relies on folding
  // that keeps a word's length, as it does for the words used here.
  const std::size_t m = folded_word.size();

  const std::u16string_view replacement = arrangement_replacement(fragment);
  // The replacement ends with the stored word, so cutting off word.size() units leaves the
  // controls. For `\b if` and `if` that is 5 - 2 = 3, giving `\b ` and `if`. The min keeps the
  // unsigned subtraction from wrapping when the replacement is shorter than the word.
  const std::size_t offset = replacement.size() - std::min(replacement.size(), word.size());
  const std::u16string controls(replacement.substr(0, offset));

  std::u16string out;
  std::size_t copied = 0;
  // Written as a sum because text.size() - m would wrap when the text is shorter than the word.
  for (std::size_t d = 0; d + m <= text.size();) {
    // Runs are contiguous, so if the first and last unit share a run, all those between do too.
    // The match is then one unbroken stretch of RTF with no markup inside it.
    bool match = run_of[d] != None && run_of[d + m - 1] == run_of[d];
    if (match) {
      fold_case(text.substr(d, m), candidate, Folding::Default);
      match = candidate == folded_word;
    }
    // Neighbours are looked up in the whole decoded text and not in the run, so a letter on the
    // far side of a formatting change still blocks the match.
    if (match && sw.whole_words)
      match = (d == 0 || !reference_word_character(code_point_before(text, d))) &&
              (d + m == text.size() || !reference_word_character(code_point_at(text, d + m)));
    if (!match) {
      ++d;
      continue;
    }
    const std::size_t at = rtf_at[d];
    // Everything since the last match is copied verbatim, markup and destinations included.
    out += rtf.substr(copied, at - copied);
    const std::u16string typed = rtf.substr(at, m);
    const std::u16string shown = sw.keep_case ? typed : std::u16string(replacement.substr(offset));
    // A word without controls gets no braces, since there is no formatting to contain.
    if (sw.word_only && !controls.empty())
      out += u"{" + controls + shown + u"}";
    else
      out += controls + shown;
    // `copied` is a place in the RTF and `d` a place in the text. Both pass the whole occurrence,
    // so matches never overlap and a replacement is not searched again for the same word.
    copied = at + m;
    d += m;
  }
  return out + rtf.substr(copied);
}

// ---- Named cases ----

std::u16string arranged(std::u16string body, std::vector<std::u16string> words,
                        std::u16string controls, int bits) {
  // Entry 0 is a placeholder: words start at index 1, and the count given to the table leaves it
  // out.
  std::vector<std::u16string> text{u""}, format{u""};
  for (const auto& w : words) {
    text.push_back(w);
    format.push_back(controls + u" " + w);
  }
  ArrangeTable table{-1, static_cast<LONG>(words.size()), 255, text.data(), format.data()};
  table.switches = switches_of(bits);
  FakeBox box;
  box.rtf = u"{\\rtf1 " + body + u"}";
  run_arrangement(box, table, ArrangeStrategy::Prefiltered, nullptr);
  // Strips the wrapper added above: `{\rtf1 ` is 7 units and the closing brace 1, so a body of 4
  // units is read back from a string of 12 as substr(7, 4).
  return box.rtf.substr(7, box.rtf.size() - 8);
}

// The same bits that switches_of reads, so rows can combine them with |.
constexpr int Whole = 1, Only = 2, Keep = 4;

TEST(ArrangementSwitches, NamedCases) {
  struct Row {
    const char* what;
    std::u16string body;
    std::vector<std::u16string> words;
    int bits;
    std::u16string expected;
    std::u16string controls = u"\\b";
  };
  // Rows that give no controls use `\b`. In the last row `int` is also found inside `printing`,
  // which becomes `pr`, `\b int` and `ing`, and `Return` takes its stored lower case.
  const Row rows[] = {
      {"whole words: not inside longer words, digits or underscores",
       u"int x; printing int9 my_int int_ (int)",
       {u"int"},
       Whole,
       u"\\b int x; printing int9 my_int int_ (\\b int)"},
      {"whole words: a decoded letter next to the word is a letter",
       u"\\'e9int int\\'e9 \\u233?int",
       {u"int"},
       Whole,
       u"\\'e9int int\\'e9 \\u233?int"},
      {"whole words: a letter beyond a formatting change is a neighbour",
       u"in\\i0 int \\i0 int",
       {u"int"},
       Whole,
       u"in\\i0 int \\i0 \\b int"},
      {"whole words: line breaks, tabs and the document's ends are boundaries",
       u"int\\par int\\tab int",
       {u"int"},
       Whole,
       u"\\b int\\par \\b int\\tab \\b int"},
      {"whole words: text in a destination is no neighbour",
       u"{\\*\\gen x}int{\\*\\gen y}",
       {u"int"},
       Whole,
       u"{\\*\\gen x}\\b int{\\*\\gen y}"},
      {"whole words: an astral letter is a letter, an astral symbol is not",
       u"\U0001D400int \U0001F600int",
       {u"int"},
       Whole,
       u"\U0001D400int \U0001F600\\b int"},
      {"word only: the formatting ends with the word", u"if x", {u"if"}, Only, u"{\\b if} x"},
      {"word only: a bare word gets no group", u"if x", {u"if"}, Only, u"if x", u""},
      {"keep case: the letters stay as typed", u"IF If if", {u"if"}, Keep, u"\\b IF \\b If \\b if"},
      {"all three",
       u"Return values Internal printing",
       {u"return", u"internal", u"int"},
       Whole | Only | Keep,
       u"{\\b Return} values {\\b Internal} printing"},
      {"none: the defined pass",
       u"Return printing",
       {u"return", u"int"},
       0,
       u"\\b return pr\\b inting"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ole::to_utf8(arranged(r.body, r.words, r.controls, r.bits)), ole::to_utf8(r.expected))
        << r.what;
  }
}

// ---- Random documents ----

const std::vector<std::u16string> Vocabulary = {
    u"if",         u"IF",         u"If", u"int", u"gift",  u"a",   u"b", u"ab",
    u"x y",        u"_",          u"9",  u"é",   u"ÉTÉ",   u"end", u" ", u"  ",
    u"\U0001D400", u"\U0001F600", u"(",  u".",   u"zebra", u"in"};
// Some pieces hide table words inside groups, and others spell letters as escapes, so that
// searching the raw RTF and searching the decoded text can give different answers.
const std::vector<std::u16string> Markup = {
    u"\\b ",   u"\\b0 ",    u"\\i ",          u"\\par\r\n",      u"\\'e9",
    u"\\'41",  u"\\{",      u"{\\*\\gen if}", u"\\u233?",        u"\\cf1 ",
    u"\\tab ", u"{\\b if}", u"\\~",           u"{\\fldrslt end}"};

std::u16string random_rtf(std::mt19937& rng) {
  std::u16string body;
  const int pieces = std::uniform_int_distribution<int>(0, 30)(rng);
  // Two pieces in three are vocabulary. They are joined without separators, so words also run
  // together into longer ones or get split by markup.
  for (int i = 0; i < pieces; ++i)
    body += rng() % 3 ? Vocabulary[rng() % Vocabulary.size()] : Markup[rng() % Markup.size()];
  // The header holds letters that are not document text: the table word `a` must not match in
  // `Arial`.
  return u"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}" + body + u"}";
}

TEST(ArrangementSwitches, FastPassEqualsReferenceForEveryCombination) {
  const std::vector<std::u16string> words = {u"if",  u"int", u"a",   u"ab",  u"é", u"x y",
                                             u"end", u"in",  u"Été", u"_",   u"",  u"absent",
                                             u"9",   u"b",   u"IF",  u"gift"};
  const std::vector<std::u16string> controls = {u"", u"\\b", u"\\b\\cf1", u"\\i\\ul"};
  // The fixed seed makes a failure repeatable. The generator runs on across the combinations, so
  // each one gets different documents.
  std::mt19937 rng(2025);
  for (int bits = 0; bits < 8; ++bits) {
    const ArrangeSwitchSet sw = switches_of(bits);
    int changed = 0;
    for (int round = 0; round < 1500; ++round) {
      const std::u16string rtf = random_rtf(rng);
      std::vector<std::u16string> text{u""}, format{u""};
      const int n = std::uniform_int_distribution<int>(0, 8)(rng);
      for (int i = 0; i < n; ++i) {
        // Drawing with repetition lets a table hold the same word twice, words that differ only in
        // case, and the empty word.
        text.push_back(words[rng() % words.size()]);
        format.push_back(controls[rng() % controls.size()] + u" " + text.back());
      }
      std::u16string expected = rtf;
      // Words apply in table order, each to the result of the one before, so a later word also
      // meets the text that earlier replacements wrote.
      for (int i = 1; i <= n; ++i) expected = reference_replace(expected, text[i], format[i], sw);

      ArrangeTable table{-1, n, 255, text.data(), format.data()};
      table.switches = sw;
      // Each strategy starts from a fresh box with the original RTF, because a run rewrites the
      // box's contents.
      for (auto strategy : {ArrangeStrategy::Straightforward, ArrangeStrategy::Prefiltered}) {
        FakeBox box;
        box.rtf = rtf;
        run_arrangement(box, table, strategy, nullptr);
        ASSERT_EQ(ole::to_utf8(box.rtf), ole::to_utf8(expected))
            << "switches " << bits << ", round " << round << ": " << ole::to_utf8(rtf);
      }
      changed += expected != rtf;
    }
    // Without this, documents that no word matches would let the comparison pass while testing
    // nothing. At least 151 of the 1500 must change.
    EXPECT_GT(changed, 150) << "switches " << bits;  // the inputs do exercise replacement
  }
}

}  // namespace
}  // namespace scrivora
