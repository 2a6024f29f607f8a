// The writer's exact output bytes for a table of documents, so that work on its speed
// cannot change what it writes; TextRTF and SelRTF are the same bytes as UTF-16.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_writer.h"

namespace {

using richtext::Alignment;
using richtext::BaseFont;
using richtext::CharFormat;
using richtext::Document;
using richtext::ParaFormat;
using richtext::RtfWriteOptions;

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

// A document with every kind of formatting and text the writer treats specially, in
// runs and ASCII stretches of every length (so that block-wise scanning meets every
// alignment and every boundary).
Document random_document(unsigned seed, int paragraphs) {
  std::mt19937 rng(seed);
  static const char16_t* fonts[] = {u"", u"", u"Courier New", u"Times New Roman", u"Ж{x}\\"};
  static const char16_t specials[] = {u'\\',  u'{',   u'}',   u'\t',  u'\r', u'\n',
                                      0x01,   0x1F,   0x7F,   0x80,   0xE9,  0x4E2D,
                                      0x7FFF, 0x8000, 0xD83D, 0xDE00, 0xFFFF};
  Document doc;
  for (int p = 0; p < paragraphs; ++p) {
    const int runs = 1 + static_cast<int>(rng() % 5);
    CharFormat f;
    for (int r = 0; r < runs; ++r) {
      f.font_name = fonts[rng() % 5];
      f.charset = f.font_name.empty() ? 0 : static_cast<int>(rng() % 3) * 102;
      f.size = rng() % 3 == 0 ? static_cast<float>(rng() % 80) / 4.0f : 0.0f;
      f.bold = rng() % 3 == 0;
      f.italic = rng() % 4 == 0;
      f.underline = rng() % 5 == 0;
      f.strikethrough = rng() % 7 == 0;
      f.protect = rng() % 9 == 0;
      f.offset = rng() % 6 == 0 ? static_cast<int>(rng() % 400) - 200 : 0;
      if (rng() % 4 == 0)
        f.color = static_cast<richtext::Rgb>(rng() % 4) * 0x3F1F0F;
      else
        f.color.reset();
      std::u16string text;
      const int len = static_cast<int>(rng() % 70);
      for (int i = 0; i < len; ++i) {
        if (rng() % 23 == 0)
          text += specials[rng() % (sizeof specials / sizeof specials[0])];
        else
          text += static_cast<char16_t>(0x20 + rng() % 0x5F);
      }
      doc.append(text, f);
    }
    ParaFormat para;
    para.alignment = static_cast<Alignment>(rng() % 3);
    para.bullet = rng() % 8 == 0;
    para.indent = rng() % 4 == 0 ? static_cast<int>(rng() % 1440) : 0;
    para.hanging = rng() % 5 == 0 ? static_cast<int>(rng() % 720) - 360 : 0;
    para.right_indent = rng() % 6 == 0 ? static_cast<int>(rng() % 720) : 0;
    for (int t = static_cast<int>(rng() % 4); t > 0; --t)
      para.tabs.push_back(static_cast<int>(rng() % 9000));
    if (rng() % 3 == 0 && p + 1 < paragraphs) {
      doc.end_paragraph(para, f);
    } else if (p + 1 < paragraphs) {
      // The same format as the paragraph before: the writer states it only once.
      doc.end_paragraph(doc.paras()[doc.paras().size() - 1], f);
    } else {
      doc.set_last_para(para);
    }
  }
  doc.normalise();
  return doc;
}

struct Pinned {
  const char* name;
  Document doc;
  RtfWriteOptions options;
  std::string expected;
};

Document simple(std::u16string_view text, CharFormat f = {}) {
  Document d;
  d.append(text, f);
  return d;
}

TEST(RtfWriterOutput, SmallDocumentsAreWrittenExactly) {
  CharFormat bold;
  bold.bold = true;
  CharFormat courier;
  courier.font_name = u"Courier New";
  courier.charset = 204;
  courier.size = 15.5f;
  courier.color = 0x123456;
  courier.offset = -31;
  Document mixed = simple(u"plain ");
  mixed.append(u"bold", bold);
  mixed.append(u" mono\t{x}", courier);
  ParaFormat centred;
  centred.alignment = Alignment::Center;
  centred.indent = 720;
  centred.hanging = 360;
  centred.tabs = {100, 2000};
  mixed.end_paragraph(centred, courier);
  mixed.append(u"é\U0001F600\r", CharFormat{});
  ParaFormat bullet;
  bullet.bullet = true;
  mixed.set_last_para(bullet);
  mixed.normalise();

  // Every document starts with the same header up to the base font's name.
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 ";
  const std::string plain_tables = "Arial;}}\r\n{\\colortbl ;}\r\n\\viewkind4\\uc1\\pard\\fs20";
  Pinned rows[] = {
      {"empty", Document{}, {}, head + plain_tables + "\\par\r\n}\r\n"},
      {"ascii", simple(u"Hello, world"), {}, head + plain_tables + " Hello, world\\par\r\n}\r\n"},
      {"escapes",
       simple(u"\\{}\x01\x7F\u00FF\uFFFF"),
       {},
       head + plain_tables + "\\\\\\{\\}\\u1?\\u127?\\u255?\\u-1?\\par\r\n}\r\n"},
      {"first colour",
       simple(u"x"),
       {BaseFont{u"Times", 12.0f, 0}, 0x00FF00},
       head + "Times;}}\r\n{\\colortbl ;\\red0\\green255\\blue0;}\r\n\\viewkind4\\uc1\\pard\\fs24 "
              "x\\par\r\n}\r\n"},
      {"mixed",
       mixed,
       {BaseFont{u"Arial", 9.75f, 0}, std::nullopt},
       head + "Arial;}{\\f1\\fnil\\fcharset204 Courier New;}}\r\n{\\colortbl "
              ";\\red86\\green52\\blue18;}\r\n"
              "\\viewkind4\\uc1\\pard\\qc\\li1080\\fi-360\\tx100\\tx2000\\fs20 plain \\b "
              "bold\\f1\\fs31\\cf1\\b0\\dn3  mono\\tab\\{x\\}\\par\r\n"
              "\\pard{\\pntext\\f0 "
              "\\bullet\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\bullet}}"
              "\\f0\\fs20\\cf0\\up0\\u233?\\u-10179?\\u-8704?\\u13?\\par\r\n}\r\n"},
  };
  for (const Pinned& r : rows)
    EXPECT_EQ(richtext::write_rtf(r.doc, r.options), r.expected) << r.name;
}

// Runs where the text's scan has its edges: one that starts on the LF of a break (written
// after the break, so its paragraph does not read back exactly), ones that start at the
// end of the text (never written, their colour still in the table), runs of one unit
// across windows, one on a special unit and an empty one. The UTF-16 form is the same
// bytes, written with marks.
TEST(RtfWriterOutput, RunsAtBreaksWindowsAndTheEndAreWrittenExactly) {
  CharFormat plain;
  CharFormat bold;
  bold.bold = true;
  CharFormat red;
  red.color = 0x0000FF;
  auto assigned = [](std::u16string text, std::vector<richtext::Run> runs, std::size_t paras) {
    Document d;
    d.assign(std::move(text), std::move(runs), std::vector<ParaFormat>(paras));
    return d;
  };
  std::u16string ones_text;
  std::vector<richtext::Run> ones;
  for (int k = 0; k < 70; ++k) {
    ones_text += static_cast<char16_t>(k % 7 == 3 ? u'{' : u'a' + k % 26);
    ones.push_back(richtext::Run{k, k % 2 ? bold : (k % 3 ? red : plain)});
    if (k == 40) ones.push_back(richtext::Run{k, plain});  // leaves the run before empty
  }
  struct Row {
    const char* name;
    Document doc;
    std::string body;  // after the colour table
    std::string colors;
    std::vector<bool> exact;
  } rows[] = {
      {"run on the LF",
       assigned(u"ab\r\ncd", {{0, plain}, {3, bold}}, 2),
       "\\pard\\fs20 ab\\par\r\n\\b cd\\par\r\n}\r\n",
       "",
       {false, true}},
      {"runs at the end",
       assigned(u"ab\r\n", {{0, plain}, {3, red}, {4, bold}}, 2),
       "\\pard\\fs20 ab\\par\r\n\\par\r\n}\r\n",
       "\\red255\\green0\\blue0;",
       {false, true}},
      {"runs of one unit",
       assigned(ones_text, ones, 1),
       "\\pard\\fs20 a\\b b\\cf1\\b0 c\\cf0\\b\\{\\cf1\\b0 e\\cf0\\b f\\b0 g\\b h\\cf1\\b0 "
       "i\\cf0\\b j\\cf1\\b0\\{\\cf0\\b l\\b0 m\\b n\\cf1\\b0 o\\cf0\\b p\\cf1\\b0 "
       "q\\cf0\\b\\{\\b0 s\\b t\\cf1\\b0 u\\cf0\\b v\\cf1\\b0 w\\cf0\\b x\\b0\\{\\b "
       "z\\cf1\\b0 a\\cf0\\b b\\cf1\\b0 c\\cf0\\b d\\b0 e\\b\\{\\cf1\\b0 g\\cf0\\b h\\cf1\\b0 "
       "i\\cf0\\b j\\b0 k\\b l\\cf1\\b0\\{\\cf0\\b n\\cf1\\b0\\cf0 o\\b p\\b0 q\\b r\\cf1\\b0 "
       "s\\cf0\\b\\{\\cf1\\b0 u\\cf0\\b v\\b0 w\\b x\\cf1\\b0 y\\cf0\\b z\\cf1\\b0\\{\\cf0\\b "
       "b\\b0 c\\b d\\cf1\\b0 e\\cf0\\b f\\cf1\\b0 g\\cf0\\b\\{\\b0 i\\b j\\cf1\\b0 k\\cf0\\b "
       "l\\cf1\\b0 m\\cf0\\b n\\b0\\{\\b p\\cf1\\b0 q\\cf0\\b r\\par\r\n}\r\n",
       "\\red255\\green0\\blue0;",
       {false}},
  };
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
      "Arial;}}\r\n{\\colortbl ;";
  for (const Row& r : rows) {
    const std::string expected = head + r.colors + "}\r\n\\viewkind4\\uc1" + r.body;
    EXPECT_EQ(richtext::write_rtf(r.doc, {}), expected) << r.name;
    richtext::RtfMarks marks;
    EXPECT_EQ(richtext::write_rtf_utf16(r.doc, {BaseFont{}, std::nullopt, &marks}),
              std::u16string(expected.begin(), expected.end()))
        << r.name;
    ASSERT_EQ(marks.paras.size(), r.exact.size()) << r.name;
    for (std::size_t p = 0; p < r.exact.size(); ++p)
      EXPECT_EQ(marks.exact(p), r.exact[p]) << r.name << " paragraph " << p;
  }
}

TEST(RtfWriterOutput, RandomDocumentsAreWrittenExactly) {
  struct Row {
    unsigned seed;
    int paragraphs;
    std::size_t size;
    std::uint64_t hash;
  } rows[] = {{1, 1, 239, 0x9141601cc49c8f73ULL},
              {2, 40, 8262, 0x3767fa4fb896fa9eULL},
              {3, 3000, 600783, 0x54db114e5964b122ULL}};
  for (const Row& r : rows) {
    const std::string rtf =
        richtext::write_rtf(random_document(r.seed, r.paragraphs), {BaseFont{}, 0x0000FF});
    EXPECT_EQ(rtf.size(), r.size) << r.seed;
    EXPECT_EQ(fnv1a(rtf), r.hash) << r.seed;
  }
}

// TextRTF and SelRTF hand out the writer's bytes, one UTF-16 unit each.
TEST(RtfWriterOutput, TextRtfAndSelRtfAreTheWrittenBytes) {
  auto widened = [](std::string_view bytes) { return std::u16string(bytes.begin(), bytes.end()); };
  richtext::RichTextBox box;
  box.set_TextRTF(widened(richtext::write_rtf(random_document(7, 400), {})));
  ASSERT_GT(box.document().runs().size(), 100u);
  EXPECT_EQ(*box.TextRTF_shared(), widened(box.rtf_bytes()));
  box.set_SelStart(1000);
  box.set_SelLength(5000);
  EXPECT_EQ(box.SelRTF(), widened(richtext::write_rtf(box.document().slice(1000, 5000),
                                                      {box.base_font(), std::nullopt})));
}

// The box writes a changed document's RTF into the memory of its previous one when nobody
// else holds that string; a string still held is left as it was.
TEST(RtfWriterOutput, TextRtfAfterAChangeReusesOnlyWhatNobodyHolds) {
  auto widened = [](std::string_view bytes) { return std::u16string(bytes.begin(), bytes.end()); };
  richtext::RichTextBox box;
  box.set_TextRTF(widened(richtext::write_rtf(random_document(11, 300), {})));
  auto type_at_end = [&](std::u16string_view text) {
    box.set_SelStart(box.document().size());
    box.set_SelText(text);
  };
  box.TextRTF_shared();  // not held: its memory may take the next RTF
  type_at_end(u"a");
  EXPECT_EQ(*box.TextRTF_shared(), widened(box.rtf_bytes()));
  const auto held = box.TextRTF_shared();
  const std::u16string copy = *held;
  type_at_end(u"{\u00E9}");
  const auto next = box.TextRTF_shared();
  EXPECT_EQ(*held, copy);
  EXPECT_NE(next, held);
  EXPECT_EQ(*next, widened(box.rtf_bytes()));
}

}  // namespace
