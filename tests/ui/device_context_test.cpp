// The device-context registry and the recording device context.
#include <gtest/gtest.h>

#include "platform/ui/backend.h"
#include "platform/ui/recording_device_context.h"

namespace {

using Call = ui::RecordingDeviceContext::Call;

// Checks the handle registry, which maps non-zero handles to device contexts, and the recording
// context, which logs drawing calls and measures text by a fixed rule so that the expected widths
// need no real font.
TEST(DeviceContexts, RegistryHandsOutHandles) {
  ui::RecordingDeviceContext a, b;
  const ole::HDC ha = ui::register_device_context(&a), hb = ui::register_device_context(&b);
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(ui::device_context(ha), &a);
  EXPECT_EQ(ui::device_context(hb), &b);
  ui::unregister_device_context(ha);
  EXPECT_EQ(ui::device_context(ha), nullptr);
  // Zero stands for no context: it looks up to null, and registering null returns it.
  EXPECT_EQ(ui::device_context(0), nullptr);
  EXPECT_EQ(ui::register_device_context(nullptr), 0u);
  ui::unregister_device_context(hb);
}

TEST(DeviceContexts, RecordingContextRecordsAndMeasures) {
  ui::RecordingDeviceContext dc;
  // Page size less a 1440-twip margin on both sides: 9360 by 12960 twips.
  EXPECT_EQ(dc.page_width_twips(), 12240 - 2 * 1440);
  EXPECT_EQ(dc.page_height_twips(), 15840 - 2 * 1440);
  ui::TextRun run;
  run.text = u"abcd";
  run.size_points = 10;
  // The expected widths fit half the point size per character: 4 characters x 5 points x 20 twips
  // = 400, and at 8.25 points 330.
  EXPECT_EQ(dc.measure_twips(run), 400);
  run.size_points = 8.25;
  EXPECT_EQ(dc.measure_twips(run), 330);

  dc.start_doc(u"Letter");
  dc.start_page();
  run.text = u"Hello, ";
  dc.draw_text(run);
  run.text = u"world";
  run.bold = true;
  dc.draw_text(run);
  dc.end_page();
  dc.start_page();
  run.text = u"page two";
  dc.draw_text(run);
  dc.end_page();
  dc.end_doc();
  std::vector<Call> calls;
  for (const auto& r : dc.records()) calls.push_back(r.call);
  EXPECT_EQ(calls, (std::vector{Call::StartDoc, Call::StartPage, Call::DrawText, Call::DrawText,
                                Call::EndPage, Call::StartPage, Call::DrawText, Call::EndPage,
                                Call::EndDoc}));
  EXPECT_EQ(dc.records()[0].doc_name, u"Letter");
  // Record 3 is the second DrawText, after StartDoc, StartPage and the first DrawText.
  EXPECT_TRUE(dc.records()[3].run.bold);
  // Runs drawn on one page are joined without a separator.
  EXPECT_EQ(dc.page_texts(), (std::vector<std::u16string>{u"Hello, world", u"page two"}));

  auto printer = ui::backend().create_print_context(u"");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->page_width_twips(), dc.page_width_twips());
}

}  // namespace
