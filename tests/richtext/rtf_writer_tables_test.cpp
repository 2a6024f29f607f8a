// The writer's font and colour tables when a font or colour is first used far into the
// document, after the header has gone out: the tables still list it in order of first use,
// the body names it by that index, and the marks still point at each paragraph's start.
#include <gtest/gtest.h>

#include <string>

#include "platform/richtext/document.h"
#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace {

using richtext::CharFormat;
using richtext::Document;

struct LateCase {
  const char* name;
  const char16_t* face;  // null: none
  bool color;
  bool first_color;
  std::string fonts;   // the font table after the base font
  std::string colors;  // the colour table after its empty entry
};

// Many paragraphs of alternating runs, then one run in the late face and colour, then
// more plain text.
Document late_document(const LateCase& c) {
  Document doc;
  CharFormat plain, bold;
  bold.bold = true;
  for (int p = 0; p < 200; ++p) {
    doc.append(u"plain ", plain);
    doc.append(u"bold", bold);
    doc.end_paragraph({}, plain);
  }
  CharFormat late;
  if (c.face) late.font_name = c.face;
  if (c.color) late.color = 0x00FF00;
  doc.append(u"late", late);
  doc.append(u" tail", plain);
  doc.end_paragraph({}, plain);
  doc.append(u"last", late);
  doc.normalise();
  return doc;
}

TEST(RtfWriterTables, FontsAndColoursFirstUsedLate) {
  const LateCase cases[] = {
      {"face", u"Late Face", false, false, "{\\f1\\fnil\\fcharset0 Late Face;}", ""},
      {"colour", nullptr, true, false, "", "\\red0\\green255\\blue0;"},
      {"both, after the selection's colour",
       u"A face with a long name, so the header grows by more than a little", true, true,
       "{\\f1\\fnil\\fcharset0 A face with a long name, so the header grows by more than a "
       "little;}",
       "\\red0\\green0\\blue255;\\red0\\green255\\blue0;"},
  };
  const richtext::BaseFont base;
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = late_document(c);
    ASSERT_GT(doc.runs().size(), 300u);
    richtext::RtfMarks marks;
    const richtext::RtfWriteOptions options{
        base, c.first_color ? std::optional<richtext::Rgb>(0xFF0000) : std::nullopt, &marks};
    const std::string rtf = richtext::write_rtf(doc, options);

    const std::string head =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil"
        "\\fcharset0 Arial;}" +
        c.fonts + "}\r\n{\\colortbl ;" + c.colors + "}\r\n\\viewkind4\\uc1";
    ASSERT_EQ(rtf.substr(0, head.size()), head);
    const int color = c.first_color ? 2 : 1;
    const std::string late = std::string(c.face ? "\\f1" : "") +
                             (c.color ? "\\cf" + std::to_string(color) : "") + " late";
    EXPECT_NE(rtf.find(late), std::string::npos);
    EXPECT_TRUE(richtext::read_rtf(rtf, base).same_as(doc, base));

    // The same bytes as UTF-16, and marks that fit them.
    richtext::RtfMarks wide_marks;
    const std::u16string wide =
        richtext::write_rtf_utf16(doc, {options.base, options.first_color, &wide_marks});
    ASSERT_EQ(wide, std::u16string(rtf.begin(), rtf.end()));
    EXPECT_EQ(marks.body, head.size());
    EXPECT_TRUE(marks.usable);
    ASSERT_EQ(marks.paras.size(), doc.paras().size());
    for (std::size_t p = 0; p < marks.paras.size(); ++p) {
      EXPECT_EQ(marks.paras[p].start, wide_marks.paras[p].start);
      EXPECT_EQ(marks.paras[p].state, wide_marks.paras[p].state);
      if (p > 0) {
        EXPECT_EQ(rtf.substr(marks.paras[p].start - 6, 6), "\\par\r\n") << p;
      }
    }
    EXPECT_EQ(marks.paras[0].start, marks.body);
    const richtext::RtfPrevious previous{wide, doc, marks};
    EXPECT_TRUE(richtext::rtf_reads_as(wide, base, previous));
    EXPECT_TRUE(richtext::read_rtf(wide, base, previous) == richtext::read_rtf(wide, base));
  }
}

// A buffer handed back for reuse keeps its old contents as room to write over: whatever it
// held, longer or shorter, the output is the one written into a fresh string.
TEST(RtfWriterTables, ReusedBufferGivesTheFreshOutput) {
  const richtext::BaseFont base;
  Document small;
  small.append(u"small", CharFormat{});
  const Document late = late_document({"late", u"Late Face", true, false, "", ""});
  Document large;
  for (int p = 0; p < 3000; ++p) {
    large.append(u"a line of text, { and } and \\ \u00e9", CharFormat{});
    large.end_paragraph({}, CharFormat{});
  }
  large.normalise();
  const Document* docs[] = {&large, &small, &late, &large, &late, &small};
  std::u16string buffer;
  for (const Document* doc : docs) {
    const std::u16string fresh = richtext::write_rtf_utf16(*doc, {base, std::nullopt});
    buffer = richtext::write_rtf_utf16(*doc, {base, std::nullopt}, std::move(buffer));
    ASSERT_EQ(buffer, fresh);
  }
}

}  // namespace
