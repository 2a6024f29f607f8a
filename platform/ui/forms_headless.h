// The headless form backend: shows a form by running a script of user actions and
// records what the form showed, so forms work (and are tested) without a display.
//
// A script is a JSON array of actions:
//   {"select": ["FontNameList", "Arial"]}   pick a list entry (focus + Click)
//   {"check": ["EffectUnderline", true]}    set a check box (focus, Click when it changes)
//   {"click": "cbAccept"}                   click a control (a check box toggles)
//   {"move": "Label4"} / {"move": "form"}   mouse over a control / the bare form
//   {"key": "Tab"|"Enter"|"Escape"|"Space"} a key, as the focus and button flags decide
//   {"type": ["Text1", "abc"]}              type into a text box (a locked one refuses)
//   {"scroll": ["Text1", 3]}                scroll a text box to a line
//   {"close": true}                         close the window without any handler
// Scripts come from the backend's own queue (tests), then from the "forms" entries of the
// headless UI script. With no script, or when a script ends with the form still up, the
// form is closed without any handler, as its title bar would, and a line on standard
// error says so.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>

#include "platform/ui/forms.h"
#include "platform/ui/forms_backend.h"

namespace ui {

class HeadlessFormBackend final : public FormBackend {
 public:
  // Runs the next script against the loaded form.
  void run_modal(Form& form) override;

  // The script for the next showing, ahead of the headless UI script.
  void queue(nlohmann::json actions) { scripts_.push_back(std::move(actions)); }
  // Every snapshot recorded so far: after the load and after each action, one object
  // {"form", "event", "focused", "controls": [...]}, and {"form", "event", "closed": true}
  // once the form went away; the most recent headless::MaxShown of them.
  const nlohmann::json& shown() const { return shown_; }
  void clear() {
    scripts_.clear();
    shown_ = nlohmann::json::array();
  }

  // Runs one action against a loaded form (what a script step does).
  static void perform(Form& form, const nlohmann::json& action);
  // The form and every live control as JSON.
  static nlohmann::json snapshot(const Form& form);

 private:
  void record(const Form& form, const nlohmann::json& event);

  std::deque<nlohmann::json> scripts_;
  nlohmann::json shown_ = nlohmann::json::array();
};

// The calling thread's headless backend (the default backend of that thread).
HeadlessFormBackend& headless_forms();

}  // namespace ui
