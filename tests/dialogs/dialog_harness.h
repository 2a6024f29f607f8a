// A control on the recording box and dialog, with the headless form backend cleared, for
// the font dialog and about box tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "control/scrivora.h"
#include "platform/ole/bstr.h"
#include "platform/ui/forms_headless.h"
#include "platform/ui/headless_script.h"
#include "tests/documents/fake_common_dialog.h"
#include "tests/support/fake_box.h"
#include "tests/support/recording_site.h"

namespace scrivora::testing {

struct DialogHarness {
  DialogHarness() {
    ui::headless::reset();
    ui::headless_forms().clear();
    auto fake = std::make_unique<FakeBox>();
    box = fake.get();
    control =
        std::make_unique<Scrivora>(std::move(fake), std::make_unique<FakeCommonDialog>(), site);
  }
  ~DialogHarness() { ui::headless_forms().clear(); }

  RecordingSite site;
  FakeBox* box = nullptr;
  std::unique_ptr<Scrivora> control;
};

// The snapshots that the headless backend recorded, and one control in one of them.
inline const nlohmann::json& shown() {
  return ui::headless_forms().shown();
}
inline const nlohmann::json& control_in(const nlohmann::json& snapshot, const std::string& name) {
  for (const auto& c : snapshot.at("controls"))
    if (c.at("name") == name) return c;
  throw std::runtime_error("no control " + name);
}

}  // namespace scrivora::testing
