// Line breaks written as characters (\u13, \'0d and the like) end paragraphs as \par does:
// the paragraph table stays in step with the text.
#include <gtest/gtest.h>

#include <string>

#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"

namespace {

TEST(ReaderBreaks, EscapedLineBreaksEndParagraphs) {
  const struct {
    const char* rtf;
    std::u16string text;
  } cases[] = {
      {"{\\rtf1 a\\u13?\\u10?b}", u"a\r\nb"},
      {"{\\rtf1 a\\u13?b}", u"a\r\nb"},
      {"{\\rtf1 a\\u10?b}", u"a\r\nb"},
      {"{\\rtf1 a\\'0d\\'0ab}", u"a\r\nb"},
      {"{\\rtf1 a\\u13?\\u13?b}", u"a\r\n\r\nb"},
      {"{\\rtf1 a\\u13?x\\u10?b}", u"a\r\nx\r\nb"},
      {"{\\rtf1 a\\u13?\\par b}", u"a\r\n\r\nb"},
      {"{\\rtf1 a\\u13?\\u10?}", u"a"},  // a final break is dropped as a final \par is
  };
  const richtext::BaseFont base;
  for (const auto& c : cases) {
    const richtext::Document doc = richtext::read_rtf(std::string_view(c.rtf), base);
    EXPECT_EQ(doc.text(), c.text) << c.rtf;
    EXPECT_EQ(doc.paras().size(), doc.para_starts().size()) << c.rtf;
  }

  // Through the box: a paragraph format over the break survives writing and reading.
  richtext::RichTextBox box;
  box.set_TextRTF(u"{\\rtf1 a\\u13?\\u10?b}");
  EXPECT_EQ(box.GetLineFromChar(4), 1);
  box.set_SelStart(0);
  box.set_SelLength(4);
  box.set_Sel(richtext::SelProperty::Bullet, ole::Variant::from_bool(true));
  richtext::RichTextBox fresh;
  fresh.set_TextRTF(box.TextRTF());
  EXPECT_EQ(fresh.Text(), box.Text());
  EXPECT_TRUE(fresh.document().same_as(box.document(), base));
}

}  // namespace
