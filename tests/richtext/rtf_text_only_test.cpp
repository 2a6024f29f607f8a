// Reading text only against reading the document: the text must be the document's text,
// unit for unit, on tricky inputs, the generated benchmark documents, the fuzzers' seed
// files and mutations of them; and the pieces handed out must join up whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/richtext/rtf_reader.h"
#include "tests/support/file_bytes.h"

namespace {

using richtext::BaseFont;
using richtext::read_rtf;
using richtext::read_rtf_text;

// Runs each input through two readers, read_rtf and read_rtf_text, and takes the document reader's
// text() as the reference. The tests therefore pin that the two agree, not that the text is right:
// a mistake both share would pass. Most tests funnel into expect_same_text, and the one on pieces
// uses the callback form and joins the parts itself. A fatal size mismatch leaves only this
// helper, so the calling loop goes on to its next input.
void expect_same_text(const std::string& rtf, const std::string& what) {
  const std::u16string want = read_rtf(std::string_view(rtf), BaseFont{}).text();
  const std::u16string got = read_rtf_text(rtf);
  ASSERT_EQ(got.size(), want.size()) << what;
  EXPECT_TRUE(got == want) << what;
}

TEST(RtfTextOnly, TrickyInputsGiveTheDocumentsText) {
  struct Row {
    const char* name;
    std::string rtf;
  } rows[] = {
      {"u with uc0, uc1, uc2", R"({\rtf1 \uc0\u1072 a{\uc2\u1073??b}\u1074?c\u-3913 ?})"},
      {"u fallback as hex escape", R"({\rtf1\uc1\u1072\'3fb\u1073\'e9c})"},
      {"hex in shift-jis, split over escapes",
       R"({\rtf1\ansi\ansicpg932 \'82\'a0\'81@ a\'82}\'a0)"},
      {"shift-jis trail byte in plain text", "{\\rtf1\\ansicpg932 \\'81@ \x82\xa0 x}"},
      {"font charset picks the code page",
       R"({\rtf1{\fonttbl{\f0\fcharset204 Cyr;}{\f1\fcharset128 J;}}\f0\'e0\f1\'82\'a0\deff1 \plain\'82\'a0})"},
      {"default font changed after text in it",
       R"({\rtf1{\fonttbl{\f0\fcharset204 A;}{\f1\fcharset128 J;}}a\b b\deff1\plain\'82\'a0})"},
      {"hidden text", R"({\rtf1 a{\v hidden\par more}b\v c\v0 d\par})"},
      {"destinations",
       R"({\rtf1{\*\unknown x}{\info{\title t}}{\field{\*\fldinst HYPERLINK}{\fldrslt shown}}e})"},
      {"table cells and rows", R"({\rtf1\intbl a\cell b\cell\row\intbl\cell\cell\row c})"},
      {"escaped CR LF and line breaks",
       "{\\rtf1 a\\\r\nb\\\nc\\\rd\\line e\\'0d\\'0af\\u13?\\u10?g}"},
      {"bin skips its bytes", "{\\rtf1 a{\\*\\pict\\bin4 }{}\\}b\\bin3 xyzc}"},
      {"truncated input", R"({\rtf1 abc{\b def\'e)"},
      {"final break dropped", R"({\rtf1 a\par\par})"},
      {"unbalanced braces", "}}{\\rtf1 a}}}b{{{c"},
      {"NUL and raw breaks", std::string("{\\rtf1 a\0b\r\nc}", 15)},
      {"font table names with escapes", R"({\rtf1{\fonttbl{\f0 Caf\'e9 \u1072?;}}\f0 x})"},
  };
  for (const Row& r : rows) expect_same_text(r.rtf, r.name);
}

TEST(RtfTextOnly, PiecesJoinUpWithoutSplittingPairs) {
  // Many pieces each; text of pairs alone, after an even and an odd number of other
  // units, puts a piece's end between the two halves whatever the pieces' sizes.
  std::string pairs, mixed;
  for (int i = 0; i < 100000; ++i) {
    // RTF writes units above 32767 as negative numbers: 65536 - 10179 is 0xD83D, a high half, and
    // 65536 - 8694 is 0xDE0A, a low half. The high halves thus stand at even offsets, and the x
    // put in front below moves them to odd ones.
    pairs += "\\u-10179?\\u-8694?";
    mixed += i % 7 ? "ab\\u-10179?\\u-8694?" : "c\\par ";
  }
  // The third document ends in \par, so a final break is met when earlier pieces have already been
  // handed out.
  for (const std::string& rtf :
       {"{\\rtf1 " + pairs + "}", "{\\rtf1 x" + pairs + "}", "{\\rtf1 " + mixed + "\\par}"}) {
    std::vector<std::u16string> pieces;
    // Each piece is copied, so the checks below do not depend on how long a view stays valid after
    // the callback.
    read_rtf_text(rtf, [&](std::u16string_view piece) { pieces.emplace_back(piece); });
    // With a single piece there would be no joins to check, and the test would prove nothing.
    ASSERT_GT(pieces.size(), 3u);
    std::u16string joined;
    for (const auto& p : pieces) {
      // Must stay fatal and come first, since back() on an empty string is undefined. Looking at
      // the last unit is enough: the input holds whole pairs only, so a piece that began with a
      // low half would follow one that ended in a high half.
      ASSERT_FALSE(p.empty());
      EXPECT_FALSE(p.back() >= 0xD800 && p.back() <= 0xDBFF);
      joined += p;
    }
    EXPECT_TRUE(joined == read_rtf(std::string_view(rtf), BaseFont{}).text());
  }
}

// A missing directory is skipped, because directory_iterator would throw on it. The order in which
// it yields files is unspecified.
std::vector<std::filesystem::path> seed_files() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {RICHTEXT_FUZZ_DIR "/rtf_reader/corpus",
                          RICHTEXT_FUZZ_DIR "/box_rtf/corpus", RICHTEXT_TEST_DATA})
    if (std::filesystem::is_directory(dir))
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
  return files;
}

// The seed files, and each of them cut, spliced and sprinkled with control words.
TEST(RtfTextOnly, SeedFilesAndMutationsGiveTheDocumentsText) {
  static const char* const pieces[] = {"\\par ",
                                       "\\b ",
                                       "{",
                                       "}",
                                       "\\'e9",
                                       "\\'81",
                                       "\\'40",
                                       "\\u1046?",
                                       "\\uc0 ",
                                       "\\uc2 ",
                                       "\\v ",
                                       "\\v0 ",
                                       "{\\*\\x y}",
                                       "\\cell ",
                                       "\\row ",
                                       "\\\r\n",
                                       "\\bin3 ",
                                       "\\f1 ",
                                       "\\deff1 ",
                                       "\\ansicpg932 ",
                                       "\\ansicpg65001 ",
                                       "{\\fonttbl{\\f1\\fcharset128 J;}}",
                                       "\\'0d",
                                       "\\u13?",
                                       "\\tab ",
                                       "\\{",
                                       "\x82\xa0",
                                       "\xc3\xa9",
                                       "abc ",
                                       "\\plain "};
  const auto files = seed_files();
  // Without seeds the loop below would pass having compared nothing.
  ASSERT_FALSE(files.empty());
  // The fixed seed makes runs repeatable, but one generator serves all the files in turn. Adding a
  // file, or listing them in another order, changes the mutations of those that come after it.
  std::mt19937 rng(7);
  for (const auto& path : files) {
    const std::string seed = scrivora::testing::read_file(path);
    expect_same_text(seed, path.filename().string());
    for (int m = 0; m < 200; ++m) {
      std::string t = seed;
      for (int k = 1 + static_cast<int>(rng() % 6); k > 0; --k) {
        // The + 1 lets an edit fall at the very end and keeps the divisor from being zero once a
        // cut has emptied the string. At the end, erase removes nothing, and a count that runs
        // past the end is clipped.
        const std::size_t at = rng() % (t.size() + 1);
        switch (rng() % 3) {
          case 0:
            t.insert(at, pieces[rng() % std::size(pieces)]);
            break;
          case 1:
            t.erase(at, 1 + rng() % 8);
            break;
          default:
            t.resize(at);
        }
      }
      expect_same_text(t, path.filename().string() + " mutation " + std::to_string(m));
    }
  }
}

// The benchmark's own documents, when the generator can run here.
TEST(RtfTextOnly, GeneratedDocumentsGiveTheDocumentsText) {
  // The process id keeps test runs going on at the same time out of each other's directories.
  const auto dir =
      std::filesystem::temp_directory_path() / ("scrivora-text-only-" + std::to_string(::getpid()));
  const std::string command =
      "python3 '" RICHTEXT_GEN_DOCUMENTS "' '" + dir.string() + "' 100K 1M >/dev/null 2>&1";
  // A missing python3 and a generator that fails both give a nonzero status, so either one skips
  // the test.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 cannot run the generator";
  int checked = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    expect_same_text(scrivora::testing::read_file(e.path()), e.path().filename().string());
    ++checked;
  }
  std::filesystem::remove_all(dir);
  // Catches a generator that reports success but leaves too few or too many files; an empty
  // directory would otherwise pass.
  EXPECT_EQ(checked, 4);
}

}  // namespace
