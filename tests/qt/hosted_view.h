// A Scrivora control placed on a container form, its box shown in a BoxView with the
// focus, and a sink recording the control's events (with a hook that may change their
// by-reference arguments). With Backend::Qt the Qt backend is installed for the test's
// length, so the clipboard is the application's QClipboard.
#pragma once

#include <QGuiApplication>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "platform/qt/box_view.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/qt_app.h"

namespace qttest {

struct HostedView {
  enum class Backend { Headless, Qt };

  std::optional<qtui::QtBackend> backend;
  scrivpad::ControlHost host;
  container::PlacedControl* placed = nullptr;
  scrivpad::Automation control;
  std::unique_ptr<scrivpad::EventConnection> events;
  std::unique_ptr<qtui::BoxView> view;
  std::function<void(ole::DISPID, std::span<ole::VARIANT>)> on_event;

  explicit HostedView(Backend which = Backend::Headless) {
    app();
    if (which == Backend::Qt) backend.emplace().install();
    placed = &host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId);
    control = scrivpad::Automation(placed->dispatch());
    events = std::make_unique<scrivpad::EventConnection>(
        placed->object.get(), [this](ole::DISPID id, std::span<ole::VARIANT> args) {
          if (on_event) on_event(id, args);
        });
    view = std::make_unique<qtui::BoxView>(scrivpad::ControlHost::window_of(placed->object.get()));
    view->resize(400, 200);
    view->show();
    view->setFocus();
  }
  std::u16string text() const { return control.get(u"Text").to_string(); }
  std::vector<ole::DISPID> ids() const {
    std::vector<ole::DISPID> out;
    for (const auto& e : events->sink().events()) out.push_back(e.id);
    return out;
  }
};

}  // namespace qttest
