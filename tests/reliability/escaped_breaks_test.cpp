// A line break written as \u escapes (\u13?\u10?) is text to the RTF reader, but a
// paragraph mark to the document: the two must agree, or paragraph formatting and the
// line layout work on a paragraph table that is out of step with the text.
#include <gtest/gtest.h>

#include <string>

#include "adapters/box_adapter.h"
#include "platform/richtext/rtf_reader.h"

namespace {

TEST(EscapedBreaks, ParagraphTableMatchesTheText) {
  const std::string rtf = "{\\rtf1 a\\u13?\\u10?b}";
  richtext::BaseFont base;
  const richtext::Document doc = richtext::read_rtf(rtf, base);
  EXPECT_EQ(doc.paras().size(), doc.para_starts().size());

  // The same through the box, with the members that walk paragraphs and lines.
  auto box = adapters::make_rich_text_box();
  box->set_TextRTF(std::u16string(rtf.begin(), rtf.end()));
  EXPECT_EQ(box->Text(), u"a\r\nb");
  ole::LONG end = 4;
  EXPECT_EQ(box->GetLineFromChar(end), 1);
  box->set_SelStart(0);
  box->set_SelLength(4);
  box->set_Sel(scrivora::SelFormat::Bullet, ole::Variant::from_bool(true));
  auto fresh = adapters::make_rich_text_box();
  fresh->set_TextRTF(box->TextRTF());
  EXPECT_EQ(fresh->Text(), box->Text());
}

}  // namespace
