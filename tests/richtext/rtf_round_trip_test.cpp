// RTF written by the box reads back with the same text and formatting; TextRTF's
// cache and the no-op write; colour table entry 1; the base font by reference.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/font/font.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/richtext/recording_events.h"

namespace {

using ole::LONG;
using ole::Variant;
using richtext::RichTextBox;
using richtext::SelProperty;

// Offsets count UTF-16 units, and a line break counts as two. In fill's text the first line has 17
// characters and its \r\n takes 17 and 18, so Ж stands at 19.
void select(RichTextBox& box, LONG start, LONG len) {
  box.set_SelStart(start);
  box.set_SelLength(len);
}

// A document with every kind of formatting the box keeps.
void fill(RichTextBox& box) {
  // The fixed offsets below depend on this text: "bold" is 6 to 9, "italic" 11 to 16, "Ж中" 19 and
  // 20. Callers depend on it too, by slicing at 6 and by searching for "Plain". The second line
  // holds characters outside code page 1252 and those that RTF must escape.
  box.set_Text(u"Plain bold italic\r\nЖ中 {brace} \\slash\ttab\r\nred Courier big\r\n");
  select(box, 6, 4);
  box.set_Sel(SelProperty::Bold, Variant::from_bool(true));
  select(box, 11, 6);
  box.set_Sel(SelProperty::Italic, Variant::from_bool(true));
  box.set_Sel(SelProperty::Underline, Variant::from_bool(true));
  select(box, 19, 2);
  box.set_Sel(SelProperty::StrikeThru, Variant::from_bool(true));
  box.set_Sel(SelProperty::CharOffset, Variant::from_i4(-31680));
  box.set_Sel(SelProperty::Alignment, Variant::from_i2(2));
  box.set_Sel(SelProperty::Indent, Variant::from_i4(720));
  box.set_Sel(SelProperty::HangingIndent, Variant::from_i4(360));
  box.set_Sel(SelProperty::RightIndent, Variant::from_i4(240));
  box.set_Sel(SelProperty::TabCount, Variant::from_i2(2));
  box.set_Sel(SelProperty::Bullet, Variant::from_bool(true));
  // Find also selects what it finds, which is why the Sel calls after it need no select. A failed
  // ASSERT leaves only this function, so the calling test would go on with a partly formatted box.
  LONG red = box.Find(u"red");
  ASSERT_GT(red, 0);
  box.set_Sel(SelProperty::Color, Variant::from_i4(0x0000FF));
  box.set_Sel(SelProperty::Protected, Variant::from_bool(true));
  box.Find(u"Courier");
  box.set_Sel(SelProperty::FontName, Variant::from_string(u"Courier New"));
  box.Find(u"big");
  // RTF states sizes in half points, so 15.5 is written as 31 and comes back exactly; a size
  // between half points would not.
  box.set_Sel(SelProperty::FontSize, Variant::from_r4(15.5f));
}

TEST(RoundTrip, WriteReadWriteKeepsTextAndFormatting) {
  RichTextBox a;
  fill(a);
  std::u16string rtf = a.TextRTF();
  RichTextBox b;
  b.set_TextRTF(rtf);
  EXPECT_EQ(b.Text(), a.Text());
  // The comparison needs the base font because a format may leave its face empty or its size 0,
  // meaning that of the base.
  EXPECT_TRUE(b.document().same_as(a.document(), a.base_font()));
  // Equal strings ask for more than equal documents: the second box must also write the same
  // header, tables and control words.
  EXPECT_EQ(b.TextRTF(), rtf);
  // SelRTF of a part reads back as that part.
  select(a, 6, 11);
  RichTextBox c;
  // SelRTF gives a whole RTF document, header included, so another box can read it as its full
  // content. The 11 characters from 6 are "bold italic" (4 + 1 + 6).
  c.set_TextRTF(a.SelRTF());
  EXPECT_EQ(c.Text(), u"bold italic");
  EXPECT_TRUE(c.document().same_as(a.document().slice(6, 11), a.base_font()));
}

TEST(RoundTrip, WriterEscapesAndHeader) {
  RichTextBox box;
  box.set_Text(u"{x}\\ é 中");
  std::u16string rtf = box.TextRTF();
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // check.
  EXPECT_EQ(rtf.rfind(u"{\\rtf1\\ansi\\ansicpg1252\\deff0", 0), 0u);
  EXPECT_NE(rtf.find(u"\\uc1"), std::u16string::npos);
  EXPECT_NE(rtf.find(u"\\{x\\}\\\\ \\u233?"), std::u16string::npos);
  EXPECT_NE(rtf.find(u"\\u20013?"), std::u16string::npos);
  EXPECT_NE(rtf.find(u"\\par"), std::u16string::npos);
}

TEST(TextRtf, ReadTwiceIsCachedAndWritingItBackChangesNothing) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  fill(box);
  select(box, 3, 2);
  std::u16string first = box.TextRTF();
  std::u16string second = box.TextRTF();
  EXPECT_EQ(first, second);
  // The count is taken after two reads, when the cache is already filled, so the next read must
  // not add to it.
  auto serialised = box.rtf_serialisations();
  box.TextRTF();
  EXPECT_EQ(box.rtf_serialisations(), serialised) << "served from the cache";
  auto revision = box.revision();
  // Filling the box raised events of its own; they are dropped so that the log shows only what the
  // writes below cause.
  events.clear();
  box.set_TextRTF(first);
  EXPECT_TRUE(events.log.empty());
  EXPECT_EQ(box.revision(), revision);
  EXPECT_EQ(box.SelStart(), 3);
  EXPECT_EQ(box.SelLength(), 2);
  // A different string with the same look (formatting switched on again where it
  // already is) is no change either.
  std::u16string same_look = first;
  auto at = same_look.find(u"Plain");
  // fill leaves "Plain" neither bold nor italic, so these words switch off what is already off.
  // The string differs from the cached one, so the box has to compare what the RTF reads as.
  same_look.replace(at, 5, u"\\b0\\i0 Plain");
  box.set_TextRTF(same_look);
  EXPECT_TRUE(events.log.empty());
  // A real change raises Change once.
  same_look.replace(same_look.find(u"Plain"), 5, u"Plane");
  box.set_TextRTF(same_look);
  EXPECT_EQ(events.count("Change"), 1);
}

TEST(TextRtf, ColourTableEntryOneIsTheLastSelectionColour) {
  RichTextBox box;
  box.set_Text(u"one two three");
  select(box, 0, 3);
  box.set_Sel(SelProperty::Color, Variant::from_i4(0x00FF00));
  select(box, 4, 0);
  box.set_Sel(SelProperty::Color, Variant::from_i4(0x123456));  // nothing selected: typing colour
  std::u16string rtf = box.TextRTF();
  // The low byte of a colour is red: 0x123456 gives red 0x56 = 86, green 0x34 = 52, blue 0x12 =
  // 18. It takes entry 1 though no text uses it yet, and the green of "one" moves to entry 2.
  // Entry 0 is the empty one before the first semicolon.
  EXPECT_NE(rtf.find(u"{\\colortbl ;\\red86\\green52\\blue18;\\red0\\green255\\blue0;}"),
            std::u16string::npos)
      << ole::to_utf8(rtf);
  // "\cf1" written back names that colour.
  auto word = rtf.find(u"two");
  // The space ends the control word and is not text, so "two" still starts at 4.
  rtf.replace(word, 3, u"\\cf1 two");
  box.set_TextRTF(rtf);
  select(box, 4, 3);
  EXPECT_EQ(box.Sel(SelProperty::Color), Variant::from_i4(0x123456));
}

TEST(BaseFont, HeldByReferenceAndFollowedAtOnce) {
  RichTextBox box;
  box.set_Text(u"text");
  auto font = box.Font();
  EXPECT_EQ(font.get(), box.Font().get());
  box.set_SelLength(4);
  EXPECT_EQ(box.Sel(SelProperty::FontName), Variant::from_string(u"Arial"));
  // The font is changed below without a call to the box, so a cached string that ignored the font
  // would still equal this one.
  std::u16string before = box.TextRTF();
  // Change the shared object through automation: the box shows it at once.
  ole::IDispatch* disp = font.get();
  ole::Variant name = ole::Variant::from_string(u"Verdana");
  ole::DISPID put = ole::DISPID_PROPERTYPUT;
  // A property put passes its new value as one argument named DISPID_PROPERTYPUT, hence one
  // argument and one named argument.
  ole::DISPPARAMS params{name.get(), &put, 1, 1};
  ASSERT_EQ(disp->Invoke(ole::DISPID_FONT_NAME, ole::GUID_NULL, 0, ole::DISPATCH_PROPERTYPUT,
                         &params, nullptr, nullptr, nullptr),
            ole::S_OK);
  EXPECT_EQ(box.Sel(SelProperty::FontName), Variant::from_string(u"Verdana"));
  EXPECT_NE(box.TextRTF(), before);
  font::FontDesc desc;
  desc.name = u"Georgia";
  auto other = font::make_font(desc);
  box.putref_Font(other.get());
  EXPECT_EQ(box.Font().get(), other.get());
  EXPECT_EQ(box.Sel(SelProperty::FontName), Variant::from_string(u"Georgia"));
}

TEST(RoundTrip, RegressionFiles) {
  // Each file: read, check the text, write, read again, same text and formatting.
  struct Row {
    const char* file;
    std::u16string text;
  } rows[] = {
      {"word_like_header.rtf", u"Hello bold and red text.\r\ncentred blue"},
      {"cyrillic_fcharset.rtf", u"Привет, world Ж"},
      {"nested_fields.rtf", u"a link afterone\ttwo\r\nend"},
      {"font_name_in_groups.rtf", u"mono text"},
      {"hidden_text.rtf", u"shown again end"},
      {"size_without_fs.rtf", u"twelve ten"},
  };
  for (const auto& r : rows) {
    std::ifstream in(std::string(RICHTEXT_TEST_DATA) + "/" + r.file, std::ios::binary);
    ASSERT_TRUE(in) << r.file;
    std::stringstream ss;
    ss << in.rdbuf();
    richtext::BaseFont base;
    // The temporary string lives only to the end of this statement, so the view may be used during
    // the call but not kept. The explicit string_view selects the byte overload, as read_rtf also
    // takes UTF-16.
    auto doc = richtext::read_rtf(std::string_view(ss.str()), base);
    EXPECT_EQ(doc.text(), r.text) << r.file;
    auto again = richtext::read_rtf(
        std::string_view(richtext::write_rtf(doc, richtext::RtfWriteOptions{base, {}})), base);
    EXPECT_EQ(again.text(), doc.text()) << r.file;
    EXPECT_TRUE(again.same_as(doc, base)) << r.file;
  }
  // What those files show beyond their text.
  auto read = [](const char* file) {
    // The open is not checked here; the loop above has already asserted that both files read this
    // way can be opened.
    std::ifstream in(std::string(RICHTEXT_TEST_DATA) + "/" + file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return richtext::read_rtf(std::string_view(ss.str()), richtext::BaseFont{});
  };
  EXPECT_EQ(read("font_name_in_groups.rtf").format_at(0).font_name, u"Courier New");
  auto sizes = read("size_without_fs.rtf");
  EXPECT_EQ(sizes.format_at(0).size, 12);
  // "twelve " takes offsets 0 to 6, so 8 lies inside "ten".
  EXPECT_EQ(sizes.format_at(8).size, 0);  // the base font's 10 points
}

}  // namespace

namespace {

// Replaces every occurrence, case-insensitively for ASCII, left to right.
std::u16string replace_all(std::u16string s, std::u16string_view word, std::u16string_view with) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    // The length test comes first so that s[i + k] stays in range. An empty word counts as a hit
    // here but is turned away below, where it would otherwise never advance i.
    bool hit = i + word.size() <= s.size();
    for (std::size_t k = 0; hit && k < word.size(); ++k) hit = lower(s[i + k]) == lower(word[k]);
    if (hit && !word.empty()) {
      // The replacement goes straight to the output and is not searched again, so it may contain
      // the word itself. Its own case wins: "IF" becomes "if".
      out += with;
      i += word.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

TEST(TextRtf, KeywordPassOverTheRtfColoursWordsAndSettles) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_events(&events);
  box.set_Text(u"IF x then if");
  auto pass = [&] {
    LONG caret = box.SelStart();
    // With nothing selected this sets the typing colour, which puts it in entry 1 of the colour
    // table. It must come before TextRTF is read, or the inserted \cf1 would name another colour.
    box.set_Sel(SelProperty::Color, Variant::from_i4(0x0000FF));
    box.set_TextRTF(replace_all(box.TextRTF(), u"if", u"\\b\\cf1 if"));
    box.set_SelStart(caret);
    // Black and not bold are set for typing at the restored caret; with an empty selection the
    // coloured words keep their look.
    box.set_Sel(SelProperty::Color, Variant::from_i4(0));
    box.set_Sel(SelProperty::Bold, Variant::from_bool(false));
  };
  box.set_SelStart(3);
  events.clear();
  pass();
  EXPECT_EQ(box.Text(), u"if x then if");
  // The new case, bold and colour of both words arrive in one write, so they count as one change,
  // and the typing formats add none.
  EXPECT_EQ(events.count("Change"), 1);
  box.set_SelStart(0);
  box.set_SelLength(2);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));
  EXPECT_EQ(box.Sel(SelProperty::Color), Variant::from_i4(0x0000FF));
  box.set_SelStart(10);
  box.set_SelLength(2);
  EXPECT_EQ(box.Sel(SelProperty::Bold), Variant::from_bool(true));
  // Running it again over its own result changes nothing.
  box.set_SelStart(3);
  events.clear();
  pass();
  // The second pass puts \b\cf1 before words that are already bold, red and lower case, so the RTF
  // reads as the same document.
  EXPECT_EQ(events.count("Change"), 0);
}

}  // namespace
