// The box adapter: the seam reaches the engine and the hosting surface, events and
// Validate reach the seam's sink with the box's own variables.
#include "adapters/box_adapter.h"

#include <gtest/gtest.h>

#include "platform/container/child_extender.h"
#include "platform/ole/com_error.h"
#include "platform/ui/window_content.h"
#include "tests/richtext/recording_events.h"

namespace {

using ole::LONG;
using ole::SHORT;

TEST(BoxAdapter, ForwardsToTheEngineAndTheHostingSurface) {
  auto box = adapters::make_rich_text_box();
  richtext_test::RecordingBoxEvents sink;
  sink.on_KeyPress = [](SHORT& KeyAscii) { KeyAscii = 0; };
  sink.on_Validate = [](ole::VARIANT_BOOL& Cancel) { Cancel = ole::VARIANT_TRUE; };
  box->set_events(&sink);
  box->set_Text(u"a\nb");
  EXPECT_EQ(box->Text(), u"a\r\nb");
  LONG pos = 3;
  EXPECT_EQ(box->GetLineFromChar(pos), 1);
  EXPECT_EQ(box->Find(u"B"), 3);
  box->set_Sel(scrivora::SelFormat::Bold, ole::Variant::from_bool(true));
  EXPECT_EQ(box->Sel(scrivora::SelFormat::Bold), ole::Variant::from_bool(true));
  EXPECT_EQ(adapters::engine_of(*box).Text(), u"a\r\nb");
  EXPECT_EQ(sink.log, (std::vector<std::string>{"Change", "SelChange", "Change"}));

  // Input from a view reaches the sink, whose KeyAscii 0 stops the character.
  adapters::engine_of(*box).type_text(u"x");
  EXPECT_EQ(box->Text(), u"a\r\nb");

  box->set_Left(120);
  box->set_Tag(u"file.rtf");
  box->set_Enabled(ole::VARIANT_FALSE);
  EXPECT_EQ(box->Left(), 120);
  EXPECT_EQ(box->Tag(), u"file.rtf");
  EXPECT_EQ(adapters::extender_of(*box).Enabled(), ole::VARIANT_FALSE);
  sink.log.clear();
  EXPECT_FALSE(adapters::extender_of(*box).validate_before_focus_loss());
  EXPECT_EQ(sink.log, (std::vector<std::string>{"Validate"}));

  try {
    box->set_BorderStyle(5);
    FAIL();
  } catch (const ole::ComError& e) {
    EXPECT_EQ(e.number(), 380);
  }
  EXPECT_EQ(box->Font().get(), adapters::engine_of(*box).Font().get());
}

// The settings rows give the value a new box starts with, and the control's fake box
// starts there too: a row that disagreed with the engine would let the control's tests
// pass against a box that does not exist.
TEST(BoxAdapter, ANewBoxStartsWithTheValueOfEachSettingsRow) {
  auto box = adapters::make_rich_text_box();
#define SCRIVORA_EXPECT_INITIAL(kind, Name, part, field, initial) \
  EXPECT_EQ(box->Name(), SCRIVORA_BOX_GET(kind)(initial)) << #Name;
  SCRIVORA_BOX_SETTINGS(SCRIVORA_EXPECT_INITIAL)
#undef SCRIVORA_EXPECT_INITIAL
}

// The engine answers paragraph_start from its paragraph starts; every other box from its
// text. The two agree everywhere, before, between and after the CR LF pairs and past both
// ends.
TEST(BoxAdapter, ParagraphStartAgreesWithTheAnswerFromTheText) {
  auto box = adapters::make_rich_text_box();
  box->set_Text(u"ab\r\n\r\ncd\r\n");
  const std::u16string text = box->Text();
  for (LONG p = -1; p <= static_cast<LONG>(text.size()) + 1; ++p)
    EXPECT_EQ(box->paragraph_start(p), richtext::paragraph_start_in(text, p)) << p;
}

// A view finds the box through its window: the engine with its surface while the box
// lives, nothing once it is gone, nor once a window is released, so no view can reach
// parts that were destroyed.
TEST(BoxAdapter, ItsWindowShowsTheEngineAndSurfaceForTheBoxsLife) {
  auto box = adapters::make_rich_text_box();
  const ole::HWND window = box->hWnd();
  const ui::WindowContent shown = ui::window_content(window);
  EXPECT_EQ(shown.box, &adapters::engine_of(*box));
  EXPECT_EQ(shown.surface, &adapters::extender_of(*box));
  box.reset();
  EXPECT_EQ(ui::window_content(window).box, nullptr);

  auto lone = std::make_unique<richtext::RichTextBox>();
  const ole::HWND lone_window = lone->hWnd();
  ui::set_window_content(lone_window, {lone.get(), nullptr});
  EXPECT_EQ(ui::window_content(lone_window).box, lone.get());
  lone.reset();  // releases its window
  EXPECT_EQ(ui::window_content(lone_window).box, nullptr);
  ui::set_window_content(0, {});
  EXPECT_EQ(ui::window_content(0).box, nullptr);
}

}  // namespace
