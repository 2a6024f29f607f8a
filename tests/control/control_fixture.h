// A Scrivora on the recording fake box, with a recording site.
#pragma once

#include <memory>

#include "control/scrivora.h"
#include "tests/control/fake_dialog.h"
#include "tests/control/recording_site.h"
#include "tests/support/fake_box.h"

namespace scrivora::testing {

struct ControlFixture {
  RecordingSite site;
  FakeBox* box = nullptr;  // owned by the control
  std::unique_ptr<Scrivora> control;

  ControlFixture() {
    auto fake = std::make_unique<FakeBox>();
    box = fake.get();
    control = std::make_unique<Scrivora>(std::move(fake), std::make_unique<NullDialog>(), site);
    box->calls.clear();
  }
};

}  // namespace scrivora::testing
