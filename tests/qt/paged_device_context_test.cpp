// PDF device contexts: text drawn at device resolution, measured in twips independently
// of that resolution, and pages as asked.
#include "platform/qt/paged_device_context.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "tests/qt/pdf_text.h"
#include "tests/qt/qt_app.h"

namespace {

ui::TextRun run(std::u16string text, int x, int y, bool bold = false) {
  ui::TextRun r;
  r.text = std::move(text);
  r.font_name = u"Courier New";
  r.size_points = 10;
  r.bold = bold;
  r.x_twips = x;
  r.y_twips = y;
  return r;
}

TEST(PagedDeviceContext, MeasuresInTwipsWhateverTheResolution) {
  qttest::app();
  QTemporaryDir dir;
  auto fine = qtui::PagedDeviceContext::pdf(dir.filePath("a.pdf"), 1200);
  auto coarse = qtui::PagedDeviceContext::pdf(dir.filePath("b.pdf"), 300);
  // A monospaced 10-point font advances 6 points (120 twips) per character.
  const ui::TextRun text = run(u"abcdefghij", 0, 0);
  EXPECT_NEAR(fine->measure_twips(text), 1200, 12);
  EXPECT_NEAR(coarse->measure_twips(text), fine->measure_twips(text), 12);
  // A4 less one-inch margins: 8.27 - 2 by 11.69 - 2 inches.
  EXPECT_NEAR(fine->page_width_twips(), 9026, 20);
  EXPECT_NEAR(fine->page_height_twips(), 13954, 20);
  EXPECT_NEAR(coarse->page_width_twips(), fine->page_width_twips(), 10);
}

TEST(PagedDeviceContext, PrintsRunsOnPagesOfAPdf) {
  qttest::app();
  QTemporaryDir dir;
  const QString path = dir.filePath("runs.pdf");
  {
    auto dc = qtui::PagedDeviceContext::pdf(path);
    dc->start_doc(u"Runs");
    dc->start_page();
    dc->draw_text(run(u"Hello", 0, 300));
    dc->draw_text(run(u"bold world", 0, 600, true));
    dc->end_page();
    dc->start_page();
    dc->draw_text(run(u"second page", 0, 300));
    dc->end_page();
    dc->end_doc();
    EXPECT_EQ(dc->pages(), 2);
  }
  ASSERT_TRUE(std::filesystem::file_size(path.toStdString()) > 0);
  if (!qttest::have_pdftotext()) GTEST_SKIP() << "pdftotext is not installed";
  const auto text = qttest::pdf_text(path.toStdString());
  ASSERT_TRUE(text);
  const auto hello = text->find("Hello");
  const auto bold = text->find("bold world");
  const auto page_break = text->find('\f');
  const auto second = text->find("second page");
  ASSERT_NE(hello, std::string::npos);
  ASSERT_NE(bold, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(hello, bold);
  EXPECT_LT(bold, page_break);
  EXPECT_LT(page_break, second);
}

}  // namespace
