// Which parts of an RTF string count as document text, and the decoded text.
#include "arrange/rtf_text_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ole/bstr.h"

namespace scrivora {
namespace {

// The runs as the substrings they cover, joined by '|'.
std::string runs_of(std::u16string_view rtf) {
  std::u16string out;
  for (const TextRun& r : map_rtf_text(rtf, DecodeText::No).runs) {
    if (!out.empty()) out += u'|';
    // A run is a half-open range, so its length is end minus begin. A first run that was empty
    // would leave no mark here, because the separator depends on text already being in out.
    out += rtf.substr(r.begin, r.end - r.begin);
  }
  return ole::to_utf8(out);
}

TEST(RtfTextMap, RunsAndDecodedText) {
  struct Row {
    std::u16string rtf;
    std::string runs, text;
  };
  const Row rows[] = {
      {u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 Hello\\par\r\nWorld}",
       "Hello|World", "Hello\r\nWorld"},
      {u"{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}x", "x", "x"},
      {u"a\\'e9b\\\\c\\{d\\}", "a|b|c|d", "a\u00e9b\\c{d}"},
      {u"{\\*\\ignored text}{\\b bold}{\\pict 0123}", "bold", "bold"},
      {u"\\uc2\\u8212\\'97\\'97-\\uc1\\u-3 ?z", "-|z", "\u2014-\ufffdz"},
      {u"x\\bin3 {}\\y", "x|y", "xy"},
      {u"tab\\tab end\\emdash !", "tab|end|!", "tab\tend\u2014!"},
      {u"a{\\object{\\*\\objdata 01}{\\result shown}}{\\v hidden}", "a|shown", "ashown"},
      {u"caf\u00e9 {\\b\u4e2d}\\'e9\u00e9", "caf\u00e9 |\u4e2d|\u00e9",
       "caf\u00e9 \u4e2d\u00e9\u00e9"},
      {u"\\ansicpg932 \\'82\\'a0x", "", "\u3042x"},
      {u"{{{{", "", ""},
      {u"\\", "", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(runs_of(r.rtf), r.runs) << ole::to_utf8(r.rtf);
    const RtfTextMap map = map_rtf_text(r.rtf, DecodeText::Yes);
    EXPECT_EQ(ole::to_utf8(map.text), r.text) << ole::to_utf8(r.rtf);
    // Each run's characters stand at its place in the decoded text.
    ASSERT_EQ(map.text_at.size(), map.runs.size());
    // This holds because escapes fall between runs, so the characters inside a run map one to one.
    // In the tab row, "end" starts at 8 in the RTF but at 4 in the decoded text.
    for (std::size_t k = 0; k < map.runs.size(); ++k) {
      const std::size_t n = map.runs[k].end - map.runs[k].begin;
      EXPECT_EQ(map.text.substr(map.text_at[k], n), r.rtf.substr(map.runs[k].begin, n));
    }
  }
}

}  // namespace
}  // namespace scrivora
