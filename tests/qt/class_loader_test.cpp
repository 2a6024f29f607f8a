// A control made by the registry's class loader from kelvane.ocx shares this process's
// window-system state: the form backend and device contexts the host installs, and the
// box engine its view draws.
#include "platform/ole/class_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "platform/container/child_extender.h"
#include "platform/qt/qt_backend.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/ui/forms.h"
#include "platform/ui/forms_backend.h"
#include "platform/ui/recording_device_context.h"
#include "platform/ui/window_content.h"
#include "tests/qt/qt_app.h"

namespace {

// Shows nothing: notes the form and closes it as a user would.
class RecordingForms final : public ui::FormBackend {
 public:
  void run_modal(ui::Form& form) override {
    captions.push_back(form.caption);
    form.unload();
  }
  std::vector<std::u16string> captions;
};

struct LoadedControl : ::testing::Test {
  qtui::QtBackend backend;
  RecordingForms forms;
  scrivpad::ControlHost host;
  container::PlacedControl* placed = nullptr;
  scrivpad::Automation control;

  void SetUp() override {
    qttest::app();
    backend.install();
    ui::set_form_backend(&forms);
    placed =
        &host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId, container::Extent{4800, 2400});
    control = scrivpad::Automation(placed->dispatch());
  }
  void TearDown() override {
    ui::set_form_backend(nullptr);
    ui::set_backend(nullptr);
  }
};

TEST_F(LoadedControl, ComesFromTheRegisteredLibrary) {
  EXPECT_GE(ole::loaded_server_count(), 1u);
}

TEST_F(LoadedControl, ItsDialogsGoThroughTheHostsFormBackend) {
  control.call(u"ShowAboutBox");
  ASSERT_EQ(forms.captions.size(), 1u);
  control.call(u"ShowSetFont");
  EXPECT_EQ(forms.captions.size(), 2u);
}

TEST_F(LoadedControl, PrintSelectionReachesTheHostsDeviceContext) {
  control.put(u"Text", ole::Variant::from_string(u"left out\r\nprinted"));
  control.put(u"SelStart", ole::Variant::from_i4(10));
  control.put(u"SelLength", ole::Variant::from_i4(7));
  ui::RecordingDeviceContext dc;
  const ole::HDC hdc = ui::register_device_context(&dc);
  control.call(u"PrintSelection",
               {ole::Variant::from_i4(ole::LONG(hdc)), ole::Variant::from_bool(true)});
  ui::unregister_device_context(hdc);
  EXPECT_EQ(dc.page_texts(), std::vector<std::u16string>{u"printed"});
}

// The view finds the box through the control's window: the very box the control drives,
// with the surface it was placed with; a released window, or any other object, shows none.
TEST_F(LoadedControl, TheViewReachesTheBoxTheControlDrivesThroughItsWindow) {
  const ole::HWND window = scrivpad::ControlHost::window_of(placed->object.get());
  ASSERT_NE(window, 0u);
  const ui::WindowContent shown = ui::window_content(window);
  ASSERT_NE(shown.box, nullptr);
  ASSERT_NE(shown.surface, nullptr);
  EXPECT_EQ(shown.surface, scrivpad::ControlHost::surface_of(placed->object.get()));
  control.put(u"Text", ole::Variant::from_string(u"through automation"));
  EXPECT_EQ(shown.box->Text(), u"through automation");
  EXPECT_EQ(shown.surface->Width(), 4800);
  auto sink = container::EventSink::create(ole::IID_IDispatch);
  EXPECT_EQ(scrivpad::ControlHost::window_of(sink.get()), 0u);
  EXPECT_FALSE(scrivpad::ControlHost::shows_box(sink.get()));
  EXPECT_EQ(scrivpad::ControlHost::surface_of(nullptr), nullptr);
}

}  // namespace
