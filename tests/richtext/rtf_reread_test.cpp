// Reading RTF again against the RTF the writer made of the previous document: for
// random documents (also ones whose formats RTF cannot state exactly) and random edits
// of their RTF, the document read with the writer's marks is the one read without.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/richtext/document.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace {

using richtext::CharFormat;
using richtext::Document;
using richtext::ParaFormat;

std::u16string widen(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Text, runs and paragraphs, for failure messages.
std::string describe(const Document& d) {
  std::string out;
  for (char16_t c : d.text()) out += c < 0x80 ? static_cast<char>(c) : '?';
  out += "\n";
  for (std::size_t i = 0; i < d.runs().size(); ++i) {
    const CharFormat& f = d.runs()[i].format;
    out += "run " + std::to_string(d.runs()[i].start) + " face " +
           std::string(f.font_name.str().begin(), f.font_name.str().end()) + " size " +
           std::to_string(f.size) + " b" + std::to_string(f.bold) + " i" +
           std::to_string(f.italic) + " colour " + (f.color ? std::to_string(*f.color) : "-") +
           " offset " + std::to_string(f.offset) + " charset " + std::to_string(f.charset) + "\n";
  }
  for (const ParaFormat& p : d.paras())
    out += "para " + std::to_string(static_cast<int>(p.alignment)) + " " +
           std::to_string(p.indent) + " " + std::to_string(p.hanging) + " bullet " +
           std::to_string(p.bullet) + " tabs " + std::to_string(p.tabs.size()) + "\n";
  return out;
}

// Formats a reader gives back, and now and then one it cannot (a size between half
// points, the base face named, an offset between RTF's steps, a colour with high bits).
CharFormat random_format(std::mt19937& rng) {
  CharFormat f;
  f.bold = rng() % 2;
  f.italic = rng() % 3 == 0;
  f.underline = rng() % 5 == 0;
  if (rng() % 3 == 0) f.color = static_cast<richtext::Rgb>(rng() % 3 * 0x7F00FF);
  if (rng() % 4 == 0) f.font_name = rng() % 2 ? u"Courier New" : u"Times New Roman";
  if (rng() % 4 == 0) f.size = static_cast<float>(8 + rng() % 6);
  if (rng() % 6 == 0) f.offset = 60;
  switch (rng() % 24) {
    case 0:
      f.size = 10.3f;
      break;
    case 1:
      f.font_name = u"Arial";
      break;
    case 2:
      f.offset = 7;
      break;
    case 3:
      f.color = 0x80000005;
      break;
    case 4:
      f.charset = 204;
      break;
    case 5:
      f.size = 10;
      break;  // the base size named
    default:
      break;
  }
  return f;
}

ParaFormat random_para(std::mt19937& rng) {
  ParaFormat p;
  p.alignment = static_cast<richtext::Alignment>(rng() % 3);
  if (rng() % 3 == 0) p.indent = static_cast<int>(rng() % 4) * 360;
  if (rng() % 4 == 0) p.hanging = 180;
  if (rng() % 5 == 0) p.bullet = true;
  if (rng() % 5 == 0) p.tabs = {720, 1440};
  if (rng() % 20 == 0) p.tabs = {1440, 720};  // out of order: read back sorted
  return p;
}

Document random_document(std::mt19937& rng) {
  Document d;
  static const std::u16string alphabet = u"abc int x  Y{}\\\t\u00e9";
  const std::size_t paras = 1 + rng() % 8;
  for (std::size_t p = 0; p < paras; ++p) {
    const std::size_t pieces = rng() % 4;
    for (std::size_t k = 0; k < pieces; ++k) {
      std::u16string s;
      for (std::size_t n = 1 + rng() % 12; n > 0; --n) s += alphabet[rng() % alphabet.size()];
      d.replace(d.size(), 0, s, random_format(rng));
    }
    if (p + 1 < paras) d.replace(d.size(), 0, u"\r\n", random_format(rng));
  }
  for (std::size_t p = 0; p < paras; ++p) {
    if (rng() % 2) continue;
    const ParaFormat para = random_para(rng);
    d.format_paras(d.para_start(p), 0, [&](ParaFormat& f) { f = para; });
  }
  return d;
}

// Edits of the RTF: what the arrangement does (control words before a word of the
// text), and what a host may do (anything, anywhere, also inside a control word).
std::u16string random_edit(std::mt19937& rng, std::u16string rtf, std::size_t body) {
  static const char16_t* const pieces[] = {u"\\b ",
                                           u"\\b0 ",
                                           u"\\i ",
                                           u"\\cf1 ",
                                           u"\\cf2 ",
                                           u"\\fs30 ",
                                           u"\\f1 ",
                                           u"\\plain ",
                                           u"\\pard ",
                                           u"\\par ",
                                           u"\\par\r\n",
                                           u"\\qc ",
                                           u"{",
                                           u"}",
                                           u"{\\b x}",
                                           u"\\u233?",
                                           u"\\'e9",
                                           u"\\uc0 ",
                                           u"\\v ",
                                           u"\\*\\unknown ",
                                           u"{\\fonttbl{\\f9 Z;}}",
                                           u"\\deff1 ",
                                           u"\\ansicpg1251 ",
                                           u"\\tab ",
                                           u"word",
                                           u"\\\\",
                                           u"\\cell ",
                                           u"\\row ",
                                           u"\\u13?",
                                           u"\\li720 ",
                                           u"\\up3 ",
                                           u"\\b\\cf1 ",
                                           u"\\i\\ul ",
                                           u"\\strike "};
  const std::size_t edits = 1 + rng() % 4;
  for (std::size_t e = 0; e < edits && rtf.size() > body; ++e) {
    const std::size_t at = body + rng() % (rtf.size() - body);
    switch (rng() % 5) {
      case 0: {  // before a letter of the text, as the arrangement puts fragments
        std::size_t i = at;
        while (i < rtf.size() && !(rtf[i] >= u'a' && rtf[i] <= u'z' && rtf[i - 1] == u' ')) ++i;
        if (i < rtf.size()) rtf.insert(i, rng() % 2 ? u"\\b\\cf1 " : u"\\i ");
        break;
      }
      case 1:
        rtf.erase(at, rng() % 6);
        break;
      case 2:
        if (rtf[at] >= u'a' && rtf[at] <= u'z') rtf[at] = static_cast<char16_t>(rtf[at] - 32);
        break;
      default:
        rtf.insert(at, pieces[rng() % std::size(pieces)]);
    }
  }
  return rtf;
}

TEST(RtfReread, GivesWhatAFullReadGives) {
  const richtext::BaseFont base;
  std::mt19937 rng(2026);
  std::size_t exact_paragraphs = 0, paragraphs = 0, unchanged = 0;
  for (int round = 0; round < 4000; ++round) {
    const Document doc = random_document(rng);
    richtext::RtfMarks marks;
    richtext::RtfWriteOptions options{base, richtext::Rgb{0x0000FF}, &marks};
    const std::u16string rtf = widen(richtext::write_rtf(doc, options));
    ASSERT_EQ(marks.paras.size(), doc.paras().size());
    paragraphs += marks.paras.size();
    for (std::size_t p = 0; p < marks.paras.size(); ++p) exact_paragraphs += marks.exact(p);
    const richtext::RtfPrevious previous{rtf, doc, marks};
    for (int variant = 0; variant < 4; ++variant) {
      const std::u16string edited = variant == 0 ? rtf : random_edit(rng, rtf, marks.body);
      const Document full = richtext::read_rtf(edited, base);
      const Document again = richtext::read_rtf(edited, base, previous);
      // Taken as unchanged only when a full read shows the same document.
      if (richtext::rtf_reads_as(edited, base, previous)) {
        ASSERT_TRUE(full.same_as(doc, base)) << "round " << round << " variant " << variant;
        ++unchanged;
      }
      ASSERT_TRUE(full == again) << "round " << round << " variant " << variant << "\n"
                                 << std::string(edited.begin(), edited.end()) << "\nfull:\n"
                                 << describe(full) << "again:\n"
                                 << describe(again);
    }
  }
  // The check above means little unless many paragraphs can be taken over.
  EXPECT_GT(exact_paragraphs, paragraphs / 4);
  EXPECT_GT(unchanged, 1000u);
}

// RTF cut short anywhere: the paragraphs that remain whole may be taken over, but the
// document ends where the cut is (also when only empty paragraphs are cut off).
TEST(RtfReread, RtfCutAtEveryOffset) {
  const richtext::BaseFont base;
  Document doc;
  CharFormat bold;
  bold.bold = true;
  doc.replace(0, 0, u"\r\n\r\nab\r\n", CharFormat{});
  doc.replace(doc.size(), 0, u"cd\r\n\r\n", bold);
  richtext::RtfMarks marks;
  const std::u16string rtf = widen(richtext::write_rtf(doc, {base, std::nullopt, &marks}));
  const richtext::RtfPrevious previous{rtf, doc, marks};
  for (std::size_t cut = 0; cut <= rtf.size(); ++cut) {
    const std::u16string edited = rtf.substr(0, cut);
    const Document full = richtext::read_rtf(edited, base);
    EXPECT_TRUE(richtext::read_rtf(edited, base, previous) == full) << cut;
    if (richtext::rtf_reads_as(edited, base, previous)) {
      EXPECT_TRUE(full.same_as(doc, base)) << cut;
    }
  }
}

// The box reads RTF written back to it against its own: the arrangement's way of writing
// leaves the document as a full read would, and a write that changes nothing keeps it.
TEST(RtfReread, BoxTakesBackItsOwnRtfWithFragments) {
  richtext::RichTextBox box, plain;
  const std::u16string text = u"int main\r\nreturn int x\r\n\r\nint";
  box.set_Text(text);
  plain.set_Text(text);
  for (int pass = 0; pass < 3; ++pass) {
    std::u16string rtf = box.TextRTF();
    for (std::size_t i = rtf.find(u"int"); i != std::u16string::npos; i = rtf.find(u"int", i + 9))
      rtf.insert(i, u"\\b\\cf1 ");
    box.set_TextRTF(rtf);
    plain.set_TextRTF(u"");  // no previous RTF to read against
    plain.set_TextRTF(rtf);
    EXPECT_EQ(box.TextRTF(), plain.TextRTF()) << pass;
    EXPECT_EQ(box.Text(), text);
  }
}

}  // namespace
