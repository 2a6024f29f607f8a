// A Scrivora on test doubles: a FakeBox, a dialog that does nothing, and a site that
// records property-change notifications and raised events. For unit tests of the
// control's members.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "control/scrivora.h"
#include "tests/support/fake_box.h"
#include "tests/support/recording_site.h"

namespace scrivora::testing {

class IdleDialog : public CommonDialog {
 public:
  void set_CancelError(ole::VARIANT_BOOL) override {}
  void set_DialogTitle(std::u16string_view) override {}
  void set_Filter(std::u16string_view) override {}
  void set_Flags(ole::LONG) override {}
  void ShowOpen() override {}
  void ShowSave() override {}
  std::u16string FileName() override { return {}; }
};

// The control with its doubles; `box` stays owned by the control.
struct TestControl {
  RecordingSite site;
  FakeBox* box = nullptr;
  std::unique_ptr<Scrivora> control;

  TestControl() {
    auto fake = std::make_unique<FakeBox>();
    box = fake.get();
    control = std::make_unique<Scrivora>(std::move(fake), std::make_unique<IdleDialog>(), site);
    box->calls.clear();
  }
};

}  // namespace scrivora::testing
