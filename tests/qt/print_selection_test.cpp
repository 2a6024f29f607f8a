// Printing the selection through the control's PrintSelection on a PDF device context:
// the PDF's text is the selection and nothing else.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "platform/qt/paged_device_context.h"
#include "platform/ui/ui.h"
#include "tests/qt/pdf_text.h"
#include "tests/qt/qt_app.h"

namespace {

TEST(PrintSelection, PdfHoldsTheSelectedText) {
  qttest::app();
  if (!qttest::have_pdftotext()) GTEST_SKIP() << "pdftotext is not installed";
  scrivpad::ControlHost host;
  scrivpad::Automation control(
      host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId).dispatch());
  control.put(u"Text",
              ole::Variant::from_string(u"before\r\nPrinted words\r\nsecond line\r\nafter"));
  control.put(u"SelStart", ole::Variant::from_i4(8));
  control.put(u"SelLength", ole::Variant::from_i4(26));
  control.put(u"SelBold", ole::Variant::from_bool(true));

  QTemporaryDir dir;
  const QString path = dir.filePath("selection.pdf");
  {
    auto dc = qtui::PagedDeviceContext::pdf(path);
    const ole::HDC hdc = ui::register_device_context(dc.get());
    control.call(u"PrintSelection",
                 {ole::Variant::from_i4(ole::LONG(hdc)), ole::Variant::from_bool(true)});
    ui::unregister_device_context(hdc);
    EXPECT_EQ(dc->pages(), 1);
  }
  const auto text = qttest::pdf_text(path.toStdString());
  ASSERT_TRUE(text);
  std::string words;
  for (char c : *text) {
    if (c == ' ' || c == '\n' || c == '\f') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  EXPECT_EQ(words, "Printed words second line");
}

}  // namespace
