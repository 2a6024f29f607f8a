// RTF the model does not show (footnotes, comments, pictures, headers, list tables, the
// lists of paragraphs) is kept through reading, editing and writing: anchors move with the
// text and go with it, undo brings them back, and what is written reads back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richtext/document.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace {

using richtext::Anchor;
using richtext::BaseFont;
using richtext::Document;
using richtext::RichTextBox;

std::vector<std::int32_t> positions(const Document& doc) {
  std::vector<std::int32_t> out;
  for (const Anchor& a : doc.anchors()) out.push_back(a.pos);
  return out;
}

std::string write(const Document& doc) {
  return richtext::write_rtf(doc, richtext::RtfWriteOptions{BaseFont{}, {}});
}

Document read(std::string_view rtf) {
  return richtext::read_rtf(rtf, BaseFont{});
}

// "ab{A}cd{B}ef" with anchors A at 2 and B at 4, both comments.
constexpr std::string_view kTwoAnchors =
    "{\\rtf1\\ansi ab{\\*\\annotation one}cd{\\*\\annotation two}ef}";

TEST(KeptRtf, AnchorsMoveWithEditsAndGoWithTheTextAroundThem) {
  struct Row {
    const char* name;
    std::int32_t pos, len;
    std::u16string text;
    std::vector<std::int32_t> want;
  } rows[] = {
      {"insert before both", 0, 0, u"xx", {4, 6}},
      {"insert at an anchor goes after it", 2, 0, u"x", {2, 5}},
      {"insert between", 3, 0, u"xyz", {2, 7}},
      {"insert after both", 6, 0, u"x", {2, 4}},
      {"erase before both", 0, 1, u"", {1, 3}},
      {"erase strictly around A removes it", 1, 2, u"", {2}},
      {"erase ending at A keeps it, moved", 0, 2, u"", {0, 2}},
      {"erase starting at A keeps it", 2, 1, u"", {2, 3}},
      {"replace from A to B keeps both edges", 2, 2, u"xyz", {2, 5}},
      {"replace across both removes both", 1, 4, u"q", {}},
      {"erase the whole document removes all", 0, 6, u"", {}},
      {"replace the whole document removes all", 0, 6, u"new", {}},
  };
  for (const Row& r : rows) {
    Document doc = read(kTwoAnchors);
    ASSERT_EQ(doc.text(), u"abcdef");
    ASSERT_EQ(positions(doc), (std::vector<std::int32_t>{2, 4}));
    doc.replace(r.pos, r.len, r.text, richtext::CharFormat{});
    EXPECT_EQ(positions(doc), r.want) << r.name;
  }
}

// Without the fix, a list paragraph's number text stayed inside the paragraph it was
// joined to and was written there as text for readers that do not know lists.
TEST(KeptRtf, NumberTextStaysOnlyAtAParagraphStart) {
  Document doc = read(
      "{\\rtf1\\ansi\\pard\\ls1\\ilvl0{\\listtext 1.\\tab}one\\par"
      "\\pard\\ls1\\ilvl0{\\listtext 2.\\tab}two\\par}");
  ASSERT_EQ(doc.text(), u"one\r\ntwo");
  ASSERT_EQ(positions(doc), (std::vector<std::int32_t>{0, 5}));
  doc.replace(3, 2, u"", richtext::CharFormat{});  // joins the paragraphs
  EXPECT_EQ(positions(doc), (std::vector<std::int32_t>{0}));
}

// Each kind of group comes back where it stood, and reading the output again gives the
// same document: its second writing is the same bytes.
TEST(KeptRtf, EachKindOfGroupRoundTrips) {
  struct Row {
    const char* name;
    std::string rtf;
    std::u16string text;
    std::vector<std::int32_t> anchors;
    std::vector<std::string> written;  // pieces of the output, in order
  } rows[] = {
      {"footnote",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f1 Courier;}}word{\\super\\chftn}"
       "{\\*\\footnote\\chftn\\pard\\plain\\f1 The note.}, more\\par}",
       u"word, more",
       {4},
       {"word{\\*\\footnote\\chftn\\pard\\plain\\f2 The note.}, more"}},
      {"endnote",
       "{\\rtf1\\ansi end{\\*\\footnote\\ftnalt\\chftn Last.}.}",
       u"end.",
       {3},
       {"end{\\*\\footnote\\ftnalt\\chftn Last.}."}},
      {"comment",
       "{\\rtf1\\ansi A comment{\\*\\atnid AA}{\\*\\atnauthor Ann}\\chatn"
       "{\\*\\annotation{\\*\\atndate 1}Comment text} here.}",
       u"A comment here.",
       {9, 9, 9},
       {"A comment{\\*\\atnid AA}{\\*\\atnauthor Ann}{\\*\\annotation{\\*\\atndate 1}Comment "
        "text} here."}},
      {"picture in hex",
       "{\\rtf1\\ansi see {\\pict\\pngblip\\picw1\\pich1 89504e47} it}",
       u"see  it",
       {4},
       {"see {\\pict\\pngblip\\picw1\\pich1 89504e47} it"}},
      {"picture in binary comes out as hex",
       std::string("{\\rtf1\\ansi x{\\pict\\pngblip\\bin4 \x89PN\x7b}y}"),
       u"xy",
       {1},
       {"x{\\pict\\pngblip 89504e7b}y"}},
      {"object and shape",
       "{\\rtf1\\ansi a{\\object\\objemb{\\*\\objdata 0102}}b{\\shp{\\*\\shpinst\\shpleft0}}c}",
       u"abc",
       {1, 2},
       {"a{\\object\\objemb{\\*\\objdata 0102}}b{\\shp{\\*\\shpinst\\shpleft0}}c"}},
      {"header, footer, information and stylesheet",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f3 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\header\\pard\\f3\\cf1 Head}"
       "{\\footer\\pard Foot}\\pard body\\par}",
       u"body",
       {},
       // The header's Courier and red are named by this writer's numbers.
       {"{\\colortbl ;\\red255\\green0\\blue0;}", "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}",
        "{\\header\\pard\\f2\\cf1 Head}{\\footer\\pard Foot}", "\\viewkind4", "body"}},
      {"a group after text in its own group starts at its word",
       "{\\rtf1\\ansi {\\b bold \\pict\\wmetafile8 0102} end}",
       u"bold  end",
       {5},
       {"bold {\\*\\pict\\wmetafile8 0102}"}},
      {"list with levels",
       "{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0}"
       "{\\listlevel\\levelnfc4}\\listid1}}{\\listoverridetable{\\listoverride\\listid1\\ls1}}"
       "\\pard\\ilvl0\\ls1{\\listtext 1.\\tab}one\\par\\pard\\ilvl1\\ls1{\\listtext "
       "a)\\tab}sub\\par}",
       u"one\r\nsub",
       {0, 5},
       {"{\\*\\listtable", "{\\listoverridetable", "\\ls1\\ilvl0", "{\\listtext 1.\\tab}one",
        "\\ls1\\ilvl1", "{\\listtext a)\\tab}sub"}},
      {"old-style numbering",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f2 Symbol;}}\\pard{\\pntext 1.\\tab}"
       "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnf2{\\pntxta .}}one\\par}",
       u"one",
       {0},
       {"{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnf2{\\pntxta .}}", "{\\pntext 1.\\tab}one"}},
      {"field instruction and bookmark",
       "{\\rtf1\\ansi{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}"
       "{\\*\\bkmkstart m}m{\\*\\bkmkend m}}",
       u"linkm",
       {0, 4, 5},
       {"{\\*\\fldinst HYPERLINK \"x\"}link{\\*\\bkmkstart m}m{\\*\\bkmkend m}"}},
  };
  for (const Row& r : rows) {
    const Document doc = read(r.rtf);
    EXPECT_EQ(doc.text(), r.text) << r.name;
    EXPECT_EQ(positions(doc), r.anchors) << r.name;
    const std::string once = write(doc);
    std::size_t at = 0;
    for (const std::string& piece : r.written) {
      const std::size_t found = once.find(piece, at);
      EXPECT_NE(found, std::string::npos) << r.name << ": " << piece << "\n" << once;
      if (found != std::string::npos) at = found + piece.size();
    }
    const Document again = read(once);
    EXPECT_EQ(again.text(), doc.text()) << r.name;
    EXPECT_EQ(positions(again), positions(doc)) << r.name;
    EXPECT_TRUE(again.same_as(doc, BaseFont{})) << r.name;
    EXPECT_EQ(write(again), once) << r.name;
  }
}

// Inputs the fuzzers found, whose kept groups read back differently from the output: each
// must give the same text, and the same RTF when its output is read and written again.
// A group that shows text among its data: the text is the document's, the data is kept
// without it, so a round trip neither drops the data nor doubles the text.
TEST(KeptRtf, VisiblePartsAreReadOnceAndTheRestIsKept) {
  struct Row {
    const char* name;
    std::string rtf;
    std::u16string text;
    std::string kept;  // in what is written, once
  } rows[] = {
      {"object with its result",
       R"({\rtf1 before {\object\objemb{\*\objdata 01}{\result shown text}} after})",
       u"before shown text after", "objdata 01"},
      {"shape with a text box",
       R"({\rtf1 a{\shp{\*\shpinst{\sp{\sn fillColor}{\sv 255}}{\shptxt box}}}b})", u"ab",
       "shptxt box"},
  };
  for (const auto& r : rows) {
    const Document doc = read(r.rtf);
    EXPECT_EQ(doc.text(), r.text) << r.name;
    const std::string out = write(doc);
    const std::size_t at = out.find(r.kept);
    EXPECT_NE(at, std::string::npos) << r.name << ": " << out;
    EXPECT_EQ(out.find(r.kept, at + 1), std::string::npos) << r.name << ": " << out;
    const Document again = read(out);
    EXPECT_EQ(again.text(), r.text) << r.name;
    EXPECT_EQ(write(again), out) << r.name;
  }
}

TEST(KeptRtf, OddGroupsWriteWhatReadsBack) {
  const std::string rows[] = {
      "{\\rtf1{\\field{\\*\\\x9a\x93nst HYPERLINK x}{\\fldrslt link}}}",  // no symbol
      "{\\rtf1 a{\\jip{\\*\\fltod{\\fonttbl{\\f0 Arial;}d}x}}}",          // a font no table has
      std::string("{\\rtf1 a{\\pict\\b") + '\0' + "in\x1c }}",            // NUL ending a word
      std::string("{\\rtf1 a{\\*") + '\0' + "@a\\fldinstR" + '\0' + "NK x}b}",  // \* before text
      "{\\rtf1{\\u\\pntext x}item}",                     // \u before the word
      "{\\rtf1\\par\\pn{\\pntxtb x}}{\\pntext x}item}",  // \pn in the document's group
      "{\\rtf1{\\v{\\pn{\\fldrslt link}}}x\\par}",       // text in a hidden \pn
      "{\\rtf1{\\*\\pn{\\fonttbl{\\f0 A;}}}x\\par x}",   // a table in a \pn
      "{\\rtf1\\pard\\ls0{\\listtext x}item}",           // a list that says nothing
      "{\\rtf1\\par{\\*\\info{\\title T}}}",  // information after a break that is dropped
      // Numbering that reads as the box's bullet.
      "{\\rtf1\\pard{\\*\\pn\\pnlvlblt\\pnindent0 {\\pntxtb\\bullet}}{\\listtext x}a}",
      "{\\rtf1 a{\\b\\bin\\pntxtb1 x}b}",  // \\bin without data before the word
      // A numbering group after the box's bullet replaces it.
      "{\\rtf1\\pard{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}{\\pn\\pnlvlbody\\pndec}item\\par\\pard right}",
      // A list on the last paragraph only, after a break.
      "{\\rtf1 a\\par{\\*\\pn\\pnlvlbody\\pndec}b}",
      // Numbering that a later \\pard leaves unused.
      "{\\rtf1\\pard\\li720{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}{\\pntext x}e\\ipar\\pard\\qr right}",
  };
  for (const std::string& rtf : rows) {
    const Document doc = read(rtf);
    const std::string once = write(doc);
    const Document again = read(once);
    EXPECT_EQ(again.text(), doc.text()) << rtf;
    EXPECT_EQ(positions(again), positions(doc)) << rtf;
    EXPECT_EQ(write(again), once) << rtf;
    EXPECT_TRUE(again.same_as(doc, BaseFont{})) << rtf;
  }
}

// The box's own bullets read back as the box's bullets: nothing is kept for them, and
// the RTF of a document the box built stays what it was.
TEST(KeptRtf, TheBoxsOwnRtfKeepsNothing) {
  RichTextBox box;
  box.set_Text(u"one\r\ntwo\r\nthree");
  box.set_SelStart(0);
  box.set_SelLength(7);
  box.set_Sel(richtext::SelProperty::Bullet, ole::Variant::from_bool(true));
  box.set_Sel(richtext::SelProperty::Bold, ole::Variant::from_bool(true));
  const std::u16string rtf = box.TextRTF();
  RichTextBox other;
  other.set_TextRTF(rtf);
  EXPECT_TRUE(other.document().anchors().empty());
  EXPECT_FALSE(other.document().kept());
  EXPECT_EQ(other.TextRTF(), rtf);
}

// Whether the runs alone tell a document's RTF: groups kept ahead of the text that name
// no font or colour leave them telling it; those that do, anchors and lists do not.
TEST(KeptRtf, OnlyGroupsThatNameTablesOrStandInTheTextGoBetweenRuns) {
  const struct {
    std::u16string_view rtf;
    bool between;
  } cases[] = {
      {u"{\\rtf1\\ansi plain}", false},
      {u"{\\rtf1\\ansi{\\info{\\title T}{\\author K}}{\\*\\generator W;}text}", false},
      {u"{\\rtf1\\ansi{\\fonttbl{\\f1 Courier New;}}{\\stylesheet{\\s1\\f1 H;}}text}", true},
      {u"{\\rtf1\\ansi{\\colortbl;\\red9\\green9\\blue9;}{\\stylesheet{\\s1\\cf1 H;}}text}", true},
      {u"{\\rtf1\\ansi{\\info{\\title T}}a{\\*\\annotation n}b}", true},
      {u"{\\rtf1\\ansi\\pard\\ls1\\ilvl0 Item\\par}", true},
  };
  for (const auto& c : cases) {
    RichTextBox box;
    box.set_TextRTF(c.rtf);
    EXPECT_EQ(box.keeps_rtf_between_runs(), c.between) << ole::to_utf8(std::u16string(c.rtf));
    // Asked again about the same kept RTF, and after it is gone.
    EXPECT_EQ(box.keeps_rtf_between_runs(), c.between);
    box.set_Text(u"x");
    EXPECT_FALSE(box.keeps_rtf_between_runs());
  }
}

constexpr std::u16string_view kNoted =
    u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard First{\\*\\footnote\\chftn Note one.} line.\\par"
    u"\\pard\\ls1\\ilvl0{\\listtext 1.\\tab}Item\\par}";

bool has(const std::u16string& rtf, std::u16string_view piece) {
  return rtf.find(piece) != std::u16string::npos;
}

// Opening a document, typing and saving keeps its note and its list; undo brings back a
// note whose text was deleted; Text and SelStart do not count the anchors.
TEST(KeptRtf, TypingDeletingAndUndoKeepTheNote) {
  RichTextBox box;
  box.set_TextRTF(kNoted);
  ASSERT_EQ(box.Text(), u"First line.\r\nItem");
  box.set_SelStart(5);  // at the note: typed text goes after it
  box.type_text(u"!");
  EXPECT_EQ(box.Text(), u"First! line.\r\nItem");
  EXPECT_EQ(box.SelStart(), 6);
  EXPECT_EQ(box.Find(u"line"), 7);
  std::u16string rtf = box.TextRTF();
  EXPECT_TRUE(has(rtf, u"First{\\*\\footnote\\chftn Note one.}! line.")) << ole::to_utf8(rtf);
  EXPECT_TRUE(has(rtf, u"\\ls1\\ilvl0{\\listtext 1.\\tab}Item"));

  box.set_SelStart(2);
  box.set_SelLength(6);  // "rst! l": the note's position is inside
  box.key_down(richtext::keys::Delete, 0);
  EXPECT_EQ(box.Text(), u"Fiine.\r\nItem");
  EXPECT_FALSE(has(box.TextRTF(), u"Note one."));
  box.undo();
  EXPECT_EQ(box.Text(), u"First! line.\r\nItem");
  EXPECT_TRUE(has(box.TextRTF(), u"First{\\*\\footnote\\chftn Note one.}! line."));

  // Writing back the RTF just read changes nothing.
  RichTextBox again;
  again.set_TextRTF(rtf);
  const std::uint64_t revision = again.revision();
  again.set_TextRTF(std::u16string(rtf));
  EXPECT_EQ(again.revision(), revision);
  // Text replaces everything, kept RTF too.
  again.set_Text(u"plain");
  EXPECT_TRUE(again.document().anchors().empty());
  EXPECT_FALSE(has(again.TextRTF(), u"listtext"));
}

// A new paragraph made in a list item stays in the list; the box's own bullet replaces it.
TEST(KeptRtf, ListParagraphsSplitAndLeaveTheList) {
  RichTextBox box;
  box.set_TextRTF(kNoted);
  box.set_SelStart(static_cast<ole::LONG>(box.Text().size()));
  box.key_press(richtext::keys::Return);
  box.type_text(u"Next");
  std::u16string rtf = box.TextRTF();
  EXPECT_TRUE(has(rtf, u"\\ls1\\ilvl0 Next")) << ole::to_utf8(rtf);
  box.set_Sel(richtext::SelProperty::Bullet, ole::Variant::from_bool(false));
  rtf = box.TextRTF();
  EXPECT_FALSE(has(rtf, u"\\ls1\\ilvl0 Next")) << ole::to_utf8(rtf);
}

// Cut and paste through RTF moves a note with its text; copying a range whose edges the
// note stands at leaves it out, so it is never doubled.
TEST(KeptRtf, CutAndPasteCarryTheNote) {
  RichTextBox box;
  box.set_TextRTF(kNoted);
  box.set_SelStart(2);
  box.set_SelLength(5);  // "rst l": the note at 5 is inside
  const std::u16string piece = box.SelRTF();
  EXPECT_TRUE(has(piece, u"{\\*\\footnote\\chftn Note one.}"));
  box.cut();
  EXPECT_FALSE(has(box.TextRTF(), u"Note one."));
  box.set_SelStart(static_cast<ole::LONG>(box.Text().size()));
  box.paste();
  EXPECT_EQ(box.Text(), u"Fiine.\r\nItemrst l");
  EXPECT_TRUE(has(box.TextRTF(), u"Itemrst{\\*\\footnote\\chftn Note one.} l"));

  box.set_SelStart(8);
  box.set_SelLength(4);  // "Item", the number text at its start edge
  EXPECT_FALSE(has(box.SelRTF(), u"listtext"));
}

}  // namespace
