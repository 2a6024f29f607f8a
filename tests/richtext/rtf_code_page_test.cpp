// The reader's code pages: every code page that ICU has a converter for decodes through
// it, whichever way the document names it, and a byte that does not decode gives U+FFFD,
// never a control character.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <string>

#include "platform/richtext/rtf_reader.h"

namespace {

std::u16string text_of(std::string_view rtf) {
  return richtext::read_rtf(rtf, richtext::BaseFont{}).text();
}

std::string hex_escape(int byte) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\'%02x", byte);
  return escape;
}

// What ICU's own converter gives for one byte, U+FFFD where it reports the byte as
// unassigned or invalid (ICU's default substitution would give U+001A for some).
std::u16string icu_decoding(UConverter* conv, char byte) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_reset(conv);
  char16_t out[8];
  const int32_t n = ucnv_toUChars(conv, out, 8, &byte, 1, &status);
  if (U_FAILURE(status)) return u"\uFFFD";
  return std::u16string(out, static_cast<std::size_t>(n));
}

struct CodePage {
  int number;
  const char* icu_name;
  // Whether the code page assigns all of 0x80-0x9F to the C1 controls (the ISO 8859
  // pages). Elsewhere ICU gives a byte the code page leaves unassigned as the C1 control
  // of its number, and the reader gives U+FFFD for it.
  bool c1_block = false;
};

const CodePage kPages[] = {
    {437, "ibm-437"},
    {850, "ibm-850"},
    {852, "ibm-852"},
    {866, "ibm-866"},
    {20866, "KOI8-R"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1", true},
    {28592, "ISO-8859-2", true},
    {28593, "ISO-8859-3", true},
    {28594, "ISO-8859-4", true},
    {28595, "ISO-8859-5", true},
    {28596, "ISO-8859-6", true},
    {28597, "ISO-8859-7", true},
    {28598, "ISO-8859-8", true},
    {28599, "ISO-8859-9", true},
    {28603, "ISO-8859-13", true},
    {28605, "ISO-8859-15", true},
    {54936, "gb18030"},
    {10000, "macintosh"},
    {874, "windows-874"},
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {932, "windows-31j"},
    {936, "windows-936"},
    {949, "windows-949"},
    {950, "windows-950"},
};

// The reader's text of each byte 0x80-0xFF alone, with the code page chosen by `header`
// (words after \rtf1) and `font` (a font table and a font change, or nothing), against
// ICU's decoding of the byte in `page`.
void expect_every_byte(const CodePage& page, const std::string& header, const std::string& font,
                       const std::string& how) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(page.icu_name, &status);
  ASSERT_TRUE(U_SUCCESS(status)) << page.icu_name;
  int wrong = 0;
  for (int b = 0x80; b <= 0xFF && wrong < 4; ++b) {
    std::u16string want = icu_decoding(conv, static_cast<char>(b));
    if (!page.c1_block && want.size() == 1 && want[0] >= 0x80 && want[0] < 0xA0)
      want[0] = u'\uFFFD';
    const std::u16string got = text_of("{\\rtf1" + header + font + " " + hex_escape(b) + "}");
    if (got != want) ++wrong;
    EXPECT_EQ(got, want) << how << ", byte " << hex_escape(b);
  }
  ucnv_close(conv);
}

// Without the fix, \pc, \pca and \ansicpg of most of these code pages read as
// Windows-1252, and unassigned bytes of some came out as U+001A.
TEST(RtfCodePages, EveryByteDecodesAsIcuDecodesIt) {
  for (const CodePage& page : kPages)
    expect_every_byte(page, "\\ansi\\ansicpg" + std::to_string(page.number), "",
                      "\\ansicpg" + std::to_string(page.number));
}

TEST(RtfCodePages, HeaderWordsAndFontCharsetsChooseTheCodePage) {
  struct Header {
    const char* word;
    int page;
  } headers[] = {{"\\pc", 437}, {"\\pca", 850}, {"\\mac", 10000}};
  struct Charset {
    int charset;
    int page;
  } charsets[] = {{77, 10000}, {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                  {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850},
                  {128, 932},  {129, 949},  {134, 936},  {136, 950},  {0, 1252}};
  auto page_of = [](int number) {
    for (const CodePage& page : kPages)
      if (page.number == number) return page;
    ADD_FAILURE() << number;
    return kPages[0];
  };
  for (const auto& h : headers) expect_every_byte(page_of(h.page), h.word, "", h.word);
  // A font's charset beats the document's code page (ANSI, 0, means Windows-1252).
  for (const auto& c : charsets) {
    const std::string font =
        "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset" + std::to_string(c.charset) + " Other;}}\\f1";
    expect_every_byte(page_of(c.page), "\\ansi\\ansicpg1251", font,
                      "\\fcharset" + std::to_string(c.charset));
  }
  EXPECT_EQ(text_of(R"({\rtf1\pc \'82\'94\'e1})"), u"éöß");
  EXPECT_EQ(text_of(R"({\rtf1\ansi\ansicpg866 \'8f\'e0\'a8\'a2\'a5\'e2})"), u"Привет");
  EXPECT_EQ(text_of(R"({\rtf1\ansi\ansicpg20866 \'f0\'d2\'c9\'d7\'c5\'d4})"), u"Привет");
  // Text that the code page keeps as ASCII reads the same after its bytes.
  EXPECT_EQ(text_of(R"({\rtf1\pca Gr\'81\'e1e {\b und} \'84 ok})"), u"Grüße und ä ok");
}

// In the double-byte code pages an orphan or invalid lead byte, and a \uc fallback that
// ends inside a character, came out as U+001A. Bytes that do not decode give U+FFFD, and
// a trail byte left by a fallback counted one byte short is part of the fallback.
TEST(RtfCodePages, BrokenDoubleByteTextGivesReplacementsNotControls) {
  struct Row {
    const char* name;
    int page;
    std::string text;
    std::u16string want;
  } rows[] = {
      {"pair", 932, R"(\'82\'a0)", u"あ"},
      {"orphan lead at the end", 932, R"(\'82)", u"\uFFFD"},
      {"orphan lead before a control word", 932, R"(\'82\tab x)", u"\uFFFD\tx"},
      {"orphan lead before a group", 936, R"(a\'b0{}b)", u"a\uFFFDb"},
      {"orphan lead before a unicode escape", 949, R"(\'b0\u44032?)", u"\uFFFD가"},
      {"lead with an invalid trail", 932, R"(\'82\'20b)", u"\uFFFD b"},
      {"invalid lead", 932, R"(\'80b)", u"\uFFFDb"},
      {"lone 0x80 in 949", 949, R"(\'80b)", u"\uFFFDb"},
      {"lone 0x80 in 950", 950, R"(\'80b)", u"\uFFFDb"},
      {"uc1 fallback splits a pair", 932, R"(\uc1\u12354\'82\'a0b)", u"あb"},
      {"split pair in 936", 936, R"(\u20013\'d6\'d0b)", u"中b"},
      {"split pair in 949", 949, R"(\u44032\'b0\'a1b)", u"가b"},
      {"split pair in 950", 950, R"(\u20013\'a4\'a4b)", u"中b"},
      {"split pair as raw bytes", 932, "\\u12354 \x82\xa0|", u"あ|"},
      {"split pair, raw trail", 932, "\\u12354\\'82\xa0|", u"あ|"},
      {"uc2 fallback is the whole pair", 932, R"(\uc2\u12354\'82\'a0b)", u"あb"},
      {"a single-byte fallback is not split", 932, R"(\u65393\'b1\'82\'a0)", u"ｱあ"},
      {"a lead then no trail keeps what follows", 932, R"(\u12354\'82 b)", u"あ b"},
      {"a lead then a control word", 932, R"(\u12354\'82\tab b)", u"あ\tb"},
  };
  for (const auto& r : rows) {
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg" + std::to_string(r.page) + " " + r.text + "}";
    EXPECT_EQ(text_of(rtf), r.want) << r.name;
  }
  // No byte, alone or before any other byte, gives a control character.
  for (int page : {932, 936, 949, 950}) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int next : {-1, 0x20, 0x41, 0x80, 0xFF}) {
        std::string rtf = "{\\rtf1\\ansi\\ansicpg" + std::to_string(page) + " " + hex_escape(lead);
        if (next >= 0) rtf += hex_escape(next);
        for (char16_t c : text_of(rtf + "}"))
          EXPECT_TRUE(c >= 0xA0 || (c >= 0x20 && c < 0x7F))
              << page << " " << hex_escape(lead) << " then " << next << " gives U+" << std::hex
              << static_cast<int>(c);
      }
    }
  }
}

}  // namespace
