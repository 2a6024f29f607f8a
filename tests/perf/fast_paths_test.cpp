// The shortcuts taken for speed give exactly what the plain paths give: the fold reused
// from a nearly equal string, the RTF cache handed out without a copy, and reading RTF
// held as UTF-16 with characters outside ASCII.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "arrange/arrangement_pass.h"
#include "platform/ole/bstr.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/find.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"

namespace {

using scrivora::Folding;
using scrivora::SearchableRtf;

// Pieces that make up RTF with text runs, groups, escapes, cases and surrogate pairs.
std::u16string random_piece(std::mt19937& rng) {
  static const std::u16string pieces[] = {u"Word ",      u"WORD ",       u"{\\b Bold} ",
                                          u"\\par\r\n",  u"\\i x\\i0 ",  u"\u00C9t\u00C9 ",
                                          u"\U0001F600", u"\U00010400a", u"{\\*\\x skip}",
                                          u"\\'e9",      u"I\u0130i ",   u"}{"};
  return pieces[rng() % std::size(pieces)];
}

TEST(FastPaths, FoldReusedFromANearlyEqualStringEqualsAFreshOne) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    const Folding folding = round % 2 ? Folding::Turkic : Folding::Default;
    std::u16string head, middle_a, middle_b, tail;
    for (int k = rng() % 40; k > 0; --k) head += random_piece(rng);
    for (int k = rng() % 3; k > 0; --k) middle_a += random_piece(rng);
    for (int k = rng() % 3; k > 0; --k) middle_b += random_piece(rng);
    for (int k = rng() % 40; k > 0; --k) tail += random_piece(rng);
    // Cuts inside surrogate pairs too: the kept parts must not split one.
    if (rng() % 4 == 0 && !head.empty()) head.pop_back();
    if (rng() % 4 == 0 && !tail.empty()) tail.erase(0, 1);
    const std::u16string a = u"{\\rtf1 " + head + middle_a + tail + u"}";
    const std::u16string b = u"{\\rtf1 " + head + middle_b + tail + u"}";
    SearchableRtf previous, near, fresh;
    previous.assign(a, folding);
    near.assign_near(b, folding, previous);
    fresh.assign(b, folding);
    ASSERT_EQ(near.rtf, fresh.rtf);
    ASSERT_EQ(near.folded, fresh.folded) << round;
    ASSERT_EQ(near.runs.size(), fresh.runs.size());
    for (std::size_t i = 0; i < near.runs.size(); ++i) {
      ASSERT_EQ(near.runs[i].begin, fresh.runs[i].begin);
      ASSERT_EQ(near.runs[i].end, fresh.runs[i].end);
    }
  }
}

TEST(FastPaths, SharedRtfIsTheCacheAndStaysAsItWas) {
  richtext::RichTextBox box;
  box.set_TextRTF(u"{\\rtf1\\ansi one {\\b two}\\par three}");
  const auto first = box.TextRTF_shared();
  const std::uint64_t serialised = box.rtf_serialisations();
  // Writing back the very buffer, or an equal copy, changes nothing and writes no RTF.
  box.set_TextRTF(*first);
  box.set_TextRTF(std::u16string(*first));
  box.set_SelStart(3);
  EXPECT_EQ(box.TextRTF_shared().get(), first.get());
  EXPECT_EQ(box.rtf_serialisations(), serialised);
  // SelColor set again to the colour it has keeps the cache (the first setting may not),
  // with and without a selection.
  using richtext::SelProperty;
  const ole::Variant red = ole::Variant::from_i4(255);
  box.set_Sel(SelProperty::Color, red);
  box.TextRTF_shared();
  box.set_SelStart(1);
  box.set_SelLength(2);
  box.set_Sel(SelProperty::Color, red);
  const auto coloured = box.TextRTF_shared();
  const std::uint64_t after_colour = box.rtf_serialisations();
  box.set_Sel(SelProperty::Color, red);
  box.set_SelStart(0);
  box.set_Sel(SelProperty::Color, red);
  EXPECT_EQ(box.TextRTF_shared().get(), coloured.get());
  EXPECT_EQ(box.rtf_serialisations(), after_colour);
  box.set_SelStart(3);
  // A change gives a new string; the one handed out before keeps its contents.
  const std::u16string before = *first;
  box.set_SelStart(0);
  box.set_SelText(u"zero ");
  const auto second = box.TextRTF_shared();
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(*first, before);
  EXPECT_NE(second->find(u"zero"), std::u16string::npos);
  EXPECT_EQ(box.TextRTF(), *second);
}

TEST(FastPaths, Utf16RtfWithOtherCharactersReadsAsTheirEscapes) {
  const richtext::BaseFont base;
  const struct {
    std::u16string held, escaped;
  } cases[] = {
      {u"{\\rtf1 caf\u00E9 \u0416\u0443\u043A}",
       u"{\\rtf1 caf\\u233 ? \\u1046 ?\\u1091 ?\\u1082 ?}"},
      {u"{\\rtf1 \U0001F600 end}", u"{\\rtf1 \\u-10179 ?\\u-8704 ? end}"},
      {u"{\\rtf1 {\\b \u00E9\u00E9\u00E9}\u00E9}",
       u"{\\rtf1 {\\b \\u233 ?\\u233 ?\\u233 ?}\\u233 ?}"},
  };
  for (const auto& c : cases) {
    const richtext::Document held = richtext::read_rtf(c.held, base);
    const richtext::Document escaped = richtext::read_rtf(c.escaped, base);
    EXPECT_EQ(held.text(), escaped.text());
    EXPECT_TRUE(held.same_as(escaped, base));
  }
}

// Searching without case folds the text a piece at a time; hits across the pieces'
// edges, and a surrogate pair on an edge, are found as in one piece.
TEST(FastPaths, FindWithoutCaseAcrossPieceEdges) {
  using richtext::MatchCase;
  using richtext::WholeWord;
  std::u16string text(200'000, u'x');
  const std::int32_t at[] = {0, 65'524, 65'533, 65'539, 131'069, 131'080, 199'994};
  for (std::int32_t p : at) text.replace(static_cast<std::size_t>(p), 6, u"NeEdLe");
  std::vector<std::int32_t> found;
  for (std::int32_t from = 0;;) {
    const std::int32_t hit =
        richtext::find_text(text, u"needle", from, 200'000, MatchCase::No, WholeWord::No);
    if (hit < 0) break;
    found.push_back(hit);
    from = hit + 1;
  }
  EXPECT_EQ(found, std::vector<std::int32_t>(std::begin(at), std::end(at)));
  // The end bounds the search; a case-sensitive search finds none of them.
  EXPECT_EQ(richtext::find_text(text, u"needle", 1, 65'530, MatchCase::No, WholeWord::No), 65'524);
  EXPECT_EQ(richtext::find_text(text, u"needle", 65'525, 65'538, MatchCase::No, WholeWord::No), -1);
  EXPECT_EQ(richtext::find_text(text, u"needle", 0, 200'000, MatchCase::Yes, WholeWord::No), -1);

  // A capital Deseret letter (a surrogate pair) astride the first edge folds to its small one.
  std::u16string pairs(70'000, u'a');
  pairs.replace(65'535, 2, u"\U00010400");
  EXPECT_EQ(richtext::find_text(pairs, u"\U00010428", 0, 70'000, MatchCase::No, WholeWord::No),
            65'535);
  EXPECT_EQ(
      richtext::find_text(pairs, u"\U00010428a", 65'000, 70'000, MatchCase::No, WholeWord::No),
      65'535);
}

// The fast UTF-8 encoder gives what the runtime's conversion gives, unpaired surrogates
// included.
TEST(FastPaths, Utf8EncodingEqualsTheRuntimes) {
  std::mt19937 rng(11);
  const char16_t units[] = {u'a',   u'Z',   u'\r',  0x7F,   0x80,   0xE9,   0x7FF,  0x800, 0x416,
                            0xFFFD, 0xFFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00};
  for (int round = 0; round < 3000; ++round) {
    std::u16string s;
    for (int k = rng() % 50; k > 0; --k) {
      // Mostly ASCII, as text is, so both the ASCII loop and the slow path run.
      if (rng() % 3) s.append(rng() % 20, static_cast<char16_t>(u'a' + rng() % 26));
      s += units[rng() % std::size(units)];
    }
    ASSERT_EQ(richtext::encode_utf8(s), ole::to_utf8(s)) << round;
  }
}

// The block decoder of plain-text files gives what ICU's UTF-8 converter gives, one U+FFFD
// for each ill-formed sequence (its maximal subpart) included.
TEST(FastPaths, Utf8DecodingEqualsIcus) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* icu = ucnv_open("UTF-8", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  std::mt19937 rng(12);
  const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                 0xA0, 0x9F, 0xED, 0xEF, 0xF0, 0x90, 0x8F, 0xF4, 0xF5,
                                 0xFF, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98};
  for (int round = 0; round < 5000; ++round) {
    std::string s;
    for (int k = rng() % 40; k > 0; --k) {
      if (rng() % 3 == 0) s.append(rng() % 40, static_cast<char>('a' + rng() % 26));
      s += static_cast<char>(bytes[rng() % std::size(bytes)]);
    }
    std::u16string want(s.size() + 1, u'\0');
    status = U_ZERO_ERROR;
    ucnv_reset(icu);
    const int32_t n = ucnv_toUChars(icu, want.data(), static_cast<int32_t>(want.size()), s.data(),
                                    static_cast<int32_t>(s.size()), &status);
    ASSERT_TRUE(U_SUCCESS(status)) << round;
    want.resize(static_cast<std::size_t>(n));
    // With a byte order mark the file is UTF-8 whatever it holds.
    ASSERT_EQ(richtext::decode_text_file("\xEF\xBB\xBF" + s), want) << round;
  }
  ucnv_close(icu);
}

}  // namespace
