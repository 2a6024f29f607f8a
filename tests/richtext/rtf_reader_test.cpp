// The RTF reader: code pages, Unicode escapes, destinations, structure, and inputs
// that must never crash or allocate without bound.
#include "platform/richtext/rtf_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "platform/richtext/rtf_control_words.h"

namespace {

using richtext::BaseFont;
using richtext::read_rtf;

std::u16string text_of(std::string_view rtf) {
  return read_rtf(rtf, BaseFont{}).text();
}

TEST(RtfReader, DecodesTextByCodePageAndUnicodeEscapes) {
  struct Row {
    const char* name;
    std::string rtf;
    std::u16string want;
  } rows[] = {
      {"ansicpg 1251", R"({\rtf1\ansi\ansicpg1251 \'e0\'e1})", u"аб"},
      {"ansicpg 1252 default", R"({\rtf1\ansi caf\'e9 \'80})", u"café €"},
      {"fcharset 204 beats ansicpg",
       R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial Cyr;}}\f1 \'e0})",
       u"а"},
      {"fcharset 161 greek", R"({\rtf1{\fonttbl{\f0\fcharset161 Greek;}}\f0 \'e1})", u"α"},
      {"shift-jis pair", R"({\rtf1\ansi\ansicpg932 \'82\'a0})", u"あ"},
      {"mac roman", R"({\rtf1\mac \'8e})", u"é"},
      {"invalid code page falls back", R"({\rtf1\ansicpg99999 \'e9})", u"é"},
      {"u with uc1 fallback", R"({\rtf1 \u1072?b})", u"аb"},
      {"uc2 skips two", R"({\rtf1\uc2 \u1072??b})", u"аb"},
      {"uc0 skips none", R"({\rtf1\uc0 \u1072 b})", u"аb"},
      {"u at the end of the input", R"({\rtf1 a\u5)", u"a\u0005"},
      {"u with a sign and no digits", R"({\rtf1 a\u-?b})", std::u16string(u"a\0b", 3)},
      {"u with many leading zeros", R"({\rtf1 a\u00000000000000000000065?b})", u"aAb"},
      {"u as the fallback of u", R"({\rtf1 a\u66\u67?c})", u"aB?c"},
      {"fallback as hex escape", R"({\rtf1\uc1\u1072\'3fb})", u"аb"},
      {"negative u", R"({\rtf1\u-3913?})", u"\uF0B7"},
      {"uc is per group", R"({\rtf1{\uc2 \u1072??}\u1073?c})", u"абc"},
      {"surrogate pair", R"({\rtf1\u-10179?\u-8694?})", u"\U0001F60A"},
      {"symbols", R"({\rtf1 a\tab b\emdash\{\}\\\~})", u"a\tb—{}\\\u00A0"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(r.rtf), r.want) << r.name;
}

TEST(RtfReader, SkipsDestinationsAndKeepsStructureAsText) {
  struct Row {
    const char* name;
    std::string rtf;
    std::u16string want;
  } rows[] = {
      {"tables and info",
       R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}{\stylesheet{\s0 Normal;}}{\info{\title T}}Body})",
       u"Body"},
      {"unknown ignorable", R"({\rtf1 a{\*\unknownthing junk}b})", u"ab"},
      {"unknown word ignored", R"({\rtf1 a\foo12 b})", u"ab"},
      {"field keeps result", R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} end})",
       u"link end"},
      {"hidden text", R"({\rtf1 a{\v hidden}b\v c\v0 d})", u"abd"},
      {"picture skipped", R"({\rtf1 a{\pict\pngblip 89504e47}b})", u"ab"},
      {"bin skipped", "{\\rtf1 a{\\pict\\bin4 }}}}}b}", u"ab"},
      {"par and line", R"({\rtf1 a\par b\line c\par})", u"a\r\nb\r\nc"},
      {"final par dropped once", R"({\rtf1 a\par\par})", u"a\r\n"},
      {"table cells", R"({\rtf1\trowd\cellx1000\cellx2000 a\cell b\cell\row c})", u"a\tb\r\nc"},
      {"pntext not text", R"({\rtf1{\pntext\f0 \'b7\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}Item})",
       u"Item"},
      {"literal newlines ignored", "{\\rtf1 a\r\nb}", u"ab"},
      {"escaped newline is par", "{\\rtf1 a\\\nb}", u"a\r\nb"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(r.rtf), r.want) << r.name;
}

// Groups that hold visible text among data: the text shows once, the data never (an
// object's result was dropped with its data; \upr gave its ANSI half). A shape's text box
// is read by the text-only reader; the box keeps the shape whole, text box and all, so that
// writing it back keeps the text box (its text is then not the box's own text).
TEST(RtfReader, VisibleTextInsideDataGroupsIsReadOnce) {
  struct Row {
    const char* name;
    std::string rtf;
    std::u16string want;
    std::u16string in_the_box = u"=";  // "=": as `want`
  } rows[] = {
      {"object result",
       R"({\rtf1 before {\object\objemb{\*\objclass Paint}{\*\objdata 01}{\result shown text}} after})",
       u"before shown text after"},
      {"object data is skipped whole",
       R"({\rtf1 a{\object{\*\objdata 0102{\result no}}{\objclass x}\objw10 junk{\result yes}}b})",
       u"ayesb"},
      {"object result holds a picture", R"({\rtf1 a{\object{\result{\pict 0102}c}}b})", u"acb"},
      {"object data in binary", "{\\rtf1 a{\\object{\\*\\objdata\\bin3 }{}}{\\result r}}b}",
       u"arb"},
      {"object in a skipped group", R"({\rtf1 a{\header{\object{\result no}}}b})", u"ab"},
      {"object's words do not change the document",
       R"({\rtf1 a{\object\ansicpg1251\par{\result \'e0}}\'e0})", u"aàà"},
      {"result outside an object is text", R"({\rtf1 a{\result r}b})", u"arb"},
      {"shape text box, not its result",
       R"({\rtf1 a{\shp{\*\shpinst\shpleft0{\sp{\sn fillColor}{\sv 255}}{\shptxt box\par text}}{\shprslt{\*\do\dobxcolumn{\dptxbxtext old}}}}b})",
       u"abox\r\ntextb", u"ab"},
      {"shape group",
       R"({\rtf1 a{\shpgrp{\*\shpinst{\shp{\*\shpinst{\shptxt one}}}{\shp{\*\shpinst{\shptxt two}}}}}b})",
       u"aonetwob", u"ab"},
      {"old drawing object text box", R"({\rtf1 a{\*\do\dptxbx{\dptxbxtext box}}b})", u"aboxb",
       u"ab"},
      {"shape picture once", R"({\rtf1 a{\*\shppict{\pict 0102}}{\nonshppict{\pict 0304} alt}b})",
       u"ab"},
      {"upr reads the unicode half", R"({\rtf1 a{\upr{ansi \'e9}{\*\ud{uni \u233?}}}b})",
       u"auni \u00e9b"},
      {"ud alone is text", R"({\rtf1 a{\*\ud u}b})", u"aub"},
      {"upr in info", R"({\rtf1{\info{\upr{\title A}{\*\ud{\title U}}}}b})", u"b"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(richtext::read_rtf_text(r.rtf), r.want) << r.name;
    EXPECT_EQ(text_of(r.rtf), r.in_the_box == u"=" ? r.want : r.in_the_box) << r.name;
  }
}

TEST(RtfReader, UprInTheFontTableNamesTheFontByItsUnicodeHalf) {
  auto doc = read_rtf(
      std::string_view(
          R"({\rtf1{\fonttbl{\f0{\upr{\fnil Ansi Name;}{\*\ud{\fnil Uni \u1046?;}}}}}\f0 x})"),
      BaseFont{});
  ASSERT_EQ(doc.text(), u"x");
  EXPECT_EQ(doc.format_at(0).font_name, u"Uni \u0416");
}

TEST(RtfReader, ReadsCharacterAndParagraphFormatting) {
  BaseFont base{u"Arial", 10, 0};
  auto doc = read_rtf(
      std::string_view(
          R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;})"
          R"(\pard\qc\li720\fi-360\ri100\tx1440\tx2880\fs20 a\b b\b0\i\f1 c\plain\ul\strike d\ulnone\cf1\fs30 e\super f\nosupersub\protect g\par})"),
      base);
  ASSERT_EQ(doc.text(), u"abcdefg");
  auto at = [&](int i) { return doc.format_at(i); };
  EXPECT_TRUE(at(0).font_name.empty());  // the base face follows the base font
  EXPECT_EQ(at(0).size, 0);              // 10 points is the base size
  EXPECT_TRUE(at(1).bold);
  EXPECT_TRUE(at(2).italic);
  EXPECT_EQ(at(2).font_name, u"Courier New");
  EXPECT_FALSE(at(3).italic);
  EXPECT_TRUE(at(3).underline && at(3).strikethrough);
  EXPECT_FALSE(at(4).underline);
  EXPECT_EQ(at(4).color, richtext::Rgb{0x0000FF});
  EXPECT_EQ(at(4).size, 15);
  EXPECT_GT(at(5).offset, 0);
  EXPECT_TRUE(at(6).protect);
  const auto& p = doc.paras()[0];
  EXPECT_EQ(p.alignment, richtext::Alignment::Center);
  EXPECT_EQ(p.indent, 360);   // first line: 720 - 360
  EXPECT_EQ(p.hanging, 360);  // following lines 360 further in
  EXPECT_EQ(p.right_indent, 100);
  EXPECT_EQ(p.tabs, (std::vector<int>{1440, 2880}));
  auto bullets = read_rtf(std::string_view(R"({\rtf1{\*\pn\pnlvlblt}one\par\pard two})"), base);
  EXPECT_TRUE(bullets.paras()[0].bullet);
  EXPECT_FALSE(bullets.paras()[1].bullet);
}

// A font's name is decoded in the code page its entry has stated so far, also when text
// before the table was read in the same state (the entry did not exist then).
TEST(RtfReader, FontNameDecodesInTheEntrysCharset) {
  auto doc = read_rtf(
      std::string_view(R"({\rtf1\ansi\ansicpg932 x{\fonttbl{\f0\fcharset204 A\'e7;}}\f0 y})"),
      BaseFont{});
  ASSERT_EQ(doc.text(), u"xy");
  EXPECT_EQ(doc.format_at(1).font_name, u"Aз");
  EXPECT_EQ(doc.format_at(1).charset, 204);
}

// Different reader states can give one format (another entry of the same face, the base
// size stated or not); text in them is one run, also when more states come and go than
// the reader keeps resolved.
TEST(RtfReader, TextInStatesOfOneFormatIsOneRun) {
  // \f0 is the base face; odd entries are Courier New, even ones Times.
  std::string head = R"({\rtf1\deff0{\fonttbl{\f0 Arial;})";
  for (int f = 1; f <= 12; ++f)
    head += "{\\f" + std::to_string(f) + (f % 2 ? " Courier New;}" : " Times;}");
  head += "}";
  struct Row {
    const char* name;
    std::string body;
    std::vector<std::int32_t> starts;
  } rows[] = {
      {"one face in many entries",
       R"(\f1 a\f3 b\f5 c\f7 d\f9 e\f11 f\f1 g\f3 h\f5 i\f7 j\f9 k\f11 l)",
       {0}},
      {"faces alternating over many entries",
       R"(\f1 a\f3 b\f2 c\f4 d\f5 e\f7 f\f6 g\f8 h\f9 i\f11 j\f10 k\f12 l\f1 m)",
       {0, 2, 4, 6, 8, 10, 12}},
      {"a face met again in another entry", R"(\f1 a\f2 b\f3 c\f1 d\f4 e\f2 f)", {0, 1, 2, 4}},
      {"resolutions dropped mid-text", R"(\f1 a\ansicpg1252\f3 b\deff2\f1 c)", {0}},
      {"base size stated or not", R"(a\fs20 b\fs24 c\fs20 d\plain e\fs24\fs20 f)", {0, 2, 3}},
      {"base face stated or not", R"(a\f0 b\f1 c\f0 d\b\b0 e\f2\f0 f)", {0, 2, 3}},
      {"a switch with no text between", R"(a\b\i\b0\i0 b\b c\b0 d)", {0, 2, 3}},
  };
  for (const Row& row : rows) {
    const auto doc = read_rtf(std::string_view(head + row.body + "}"), BaseFont{});
    std::vector<std::int32_t> starts;
    for (const auto& run : doc.runs()) starts.push_back(run.start);
    EXPECT_EQ(starts, row.starts) << row.name;
  }
}

TEST(RtfReader, HostileInputAlwaysGivesADocument) {
  std::string deep = "{\\rtf1 ";
  deep.append(100000, '{');
  deep += "deep";
  deep.append(100000, '}');
  deep += "after}";
  EXPECT_EQ(text_of(deep), u"deepafter");

  std::string nul("{\\rtf1 a\0b}", 11);
  struct Row {
    const char* name;
    std::string rtf;
    std::u16string want;
  } rows[] = {
      {"huge bin", "{\\rtf1 a\\bin2147483648 xyz}", u"a"},
      {"bin past end", "{\\rtf1 a\\bin99 xy", u"a"},
      {"huge fs", "{\\rtf1 \\fs99999999999 a\\fs-5 b}", u"ab"},
      {"huge u", "{\\rtf1 \\u99999999999?a}", u"\uFFFFa"},
      {"truncated word", "{\\rtf1 abc\\", u"abc"},
      {"truncated hex", "{\\rtf1 abc\\'4", u"abc"},
      {"truncated group", "{\\rtf1 {\\b abc", u"abc"},
      {"stray closers", "{\\rtf1 a}}}}b}", u"ab"},
      {"nul bytes", nul, u"ab"},
      {"long control word", "{\\rtf1 \\" + std::string(5000, 'x') + " a}", u"a"},
      {"many fonts", "{\\rtf1{\\fonttbl" + std::string(20000, ';') + "}ok}", u"ok"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(r.rtf), r.want) << r.name;
}

// The control-word scanner packs names a word at a time where eight bytes are left and a
// byte at a time near the end of the input: a word scanned where the input ends right
// after it reads the same as where a backslash and more follow.
TEST(RtfReader, ControlWordsScanTheSameAtTheEndOfTheInput) {
  auto check = [](const std::string& word, const char* name) {
    const std::string more = word + "\\" + std::string(16, 'x');
    const auto cut = richtext::scan_control_word(word.data(), word.data() + word.size());
    const auto whole = richtext::scan_control_word(more.data(), more.data() + more.size());
    EXPECT_EQ(cut.end - word.data(), whole.end - more.data()) << name << ": " << word;
    EXPECT_EQ(cut.len, whole.len) << name << ": " << word;
    EXPECT_EQ(cut.key, whole.key) << name << ": " << word;
    EXPECT_EQ(cut.value, whole.value) << name << ": " << word;
    EXPECT_EQ(cut.has_param, whole.has_param) << name << ": " << word;
    EXPECT_EQ(cut.numbered, whole.numbered) << name << ": " << word;
  };
  struct Row {
    const char* word;
    std::size_t len;
    long long value;
  } rows[] = {
      {"b", 1, 0},
      {"b0", 1, 0},
      {"fs-", 2, 0},
      {"fi-360 ", 2, -360},
      {"u-3913", 1, -3913},
      {"up99999999999", 2, INT_MAX},
      {"abcdefgh1", 8, 1},
      {"abcdefghi12 ", 9, 12},
      {"dn-99999999999", 2, INT_MIN},
  };
  for (const auto& r : rows) {
    check(r.word, "row");
    const std::string more = std::string(r.word) + "\\" + std::string(16, 'x');
    const auto w = richtext::scan_control_word(more.data(), more.data() + more.size());
    EXPECT_EQ(w.len, r.len) << r.word;
    EXPECT_EQ(w.value, r.value) << r.word;
  }
  // Random words: letters, then maybe a sign and digits, then maybe a space.
  std::mt19937 rng(7);
  const std::string letters = "abczAZpqr";
  for (int i = 0; i < 5000; ++i) {
    std::string w(1 + rng() % 12, 'a');
    for (char& c : w) c = letters[rng() % letters.size()];
    if (rng() % 2) w += '-';
    for (int k = rng() % 12; k > 0; --k) w += static_cast<char>('0' + rng() % 10);
    if (rng() % 2) w += ' ';
    check(w, "random");
  }
}

TEST(RtfReader, TellsRtfFromPlainText) {
  EXPECT_TRUE(richtext::is_rtf(std::string_view("{\\rtf1 x}")));
  EXPECT_FALSE(richtext::is_rtf(std::string_view(" {\\rtf1 x}")));
  EXPECT_FALSE(richtext::is_rtf(std::u16string_view(u"{\\rt")));
}

}  // namespace
