// The headless form backend: scripted user actions against a form's live controls, and a
// snapshot of every control after each of them.
#include "platform/ui/forms_headless.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ole/per_thread.h"
#include "platform/ole/trace.h"
#include "platform/ui/headless_script.h"

namespace ui {
namespace {

// Replays a script of user actions on a loaded form and keeps a JSON snapshot after the load and
// after each action tried. run_modal takes one script per showing, perform turns an action into
// focus changes, state changes and handler calls, and record stores the outcome both in this
// backend and in the shared headless record. A handler may unload the form at any step, which
// destroys its controls, so names are copied before handlers run and the loop checks loaded()
// before every action. The installed backend is a per-thread pointer, so installing one leaves
// other threads on their own choice.
thread_local FormBackend* installed_backend = nullptr;

std::string utf8(std::u16string_view s) {
  return ole::to_utf8(s);
}

const char* kind_name(ControlKind kind) {
  // Indexed by the enum's value, so the order must follow ControlKind: CommandButton is 5 and
  // gives "button".
  static constexpr const char* Names[] = {"label", "textbox", "listbox", "checkbox",
                                          "frame", "button",  "picture"};
  return Names[static_cast<int>(kind)];
}

nlohmann::json font_json(const FontSpec& f) {
  return {{"name", utf8(f.name)},
          {"size", f.size_points},
          {"charset", f.charset},
          {"bold", f.bold},
          {"italic", f.italic},
          {"underline", f.underline},
          {"strikethrough", f.strikethrough}};
}

nlohmann::json image_id(const std::shared_ptr<const Image>& image) {
  return image ? nlohmann::json(image->id) : nlohmann::json(nullptr);
}

void press_button_like(Form& form, const Control& control) {
  // Copied because the click handler may unload the form and destroy the control together with its
  // name.
  const std::string name = control.name;
  if (control.kind == ControlKind::CheckBox) {
    // Toggled before the click so the handler reads the new state; any nonzero value turns to 0.
    form.control(name).value = form.control(name).value ? 0 : 1;
  }
  form.click(name);
}

// The member pointer selects which flag to test, default or cancel. If several buttons carry it,
// the first in design order wins.
const Control* flagged_button(const Form& form, bool Control::*flag) {
  for (const Control& c : form.controls())
    if (c.kind == ControlKind::CommandButton && c.*flag) return &c;
  return nullptr;
}

void press_key(Form& form, const std::string& key) {
  // Can be null, for instance when no control takes the focus, so the branches below test it
  // before use.
  const Control* focused = form.find(form.focused());
  if (key == "Tab") {
    form.focus_next();
  } else if (key == "Enter") {
    // A default button takes Enter wherever the focus is; otherwise only a focused button.
    if (const Control* b = flagged_button(form, &Control::default_button)) {
      // The temporary string lasts until the call returns, even if the handler destroys the
      // button.
      form.click(std::string(b->name));
    } else if (focused && focused->kind == ControlKind::CommandButton) {
      form.click(std::string(focused->name));
    }
  } else if (key == "Escape") {
    if (const Control* b = flagged_button(form, &Control::cancel_button))
      form.click(std::string(b->name));
  } else if (key == "Space") {
    if (focused &&
        (focused->kind == ControlKind::CommandButton || focused->kind == ControlKind::CheckBox))
      press_button_like(form, *focused);
  } else {
    // Thrown to run_modal, which reports the action and goes on with the next one.
    throw std::invalid_argument("unknown key " + key);
  }
}

// The name of a control argument, first of a pair or the value itself.
std::string target_of(const nlohmann::json& argument) {
  return argument.is_array() ? argument.at(0).get<std::string>() : argument.get<std::string>();
}

}  // namespace

void HeadlessFormBackend::perform(Form& form, const nlohmann::json& action) {
  // Exactly one key is required because begin() below is taken as the whole action.
  if (!action.is_object() || action.size() != 1)
    throw std::invalid_argument("an action is an object with one key");
  const std::string verb = action.begin().key();
  const nlohmann::json& argument = action.begin().value();
  if (verb == "key") return press_key(form, argument.get<std::string>());
  if (verb == "close") return form.unload();
  if (verb == "move") {
    const std::string name = argument.get<std::string>();
    return name == "form" ? form.mouse_move_over_form() : form.mouse_move(name);
  }
  const std::string name = target_of(argument);
  // This reference points into the form's live controls and dangles once a handler unloads the
  // form. The branches below therefore finish their writes before calling click and do not touch
  // the control afterwards.
  Control& control = form.control(name);
  if (verb == "click") {
    // Focus moves first, so the handler already sees it. Controls that take no focus, such as
    // labels, are still clicked but leave it where it was.
    form.set_focus(name);
    return press_button_like(form, control);
  }
  if (verb == "select") {
    const std::u16string entry = ole::from_utf8(argument.at(1).get<std::string>());
    // The match is exact, including case, and the first of several equal entries is chosen. With
    // items "Arial" and "Tahoma", selecting "Tahoma" sets list_index to 1. The click follows even
    // if that entry was selected already.
    auto it = std::find(control.items.begin(), control.items.end(), entry);
    if (it == control.items.end())
      throw std::invalid_argument("no entry " + utf8(entry) + " in " + name);
    control.list_index = static_cast<int>(it - control.items.begin());
    form.set_focus(name);
    return form.click(name);
  }
  if (verb == "check") {
    const int value = argument.at(1).get<bool>() ? 1 : 0;
    form.set_focus(name);
    // Unlike a selection, setting the value it already has runs no handler, though the focus has
    // moved by now.
    if (control.value == value) return;
    control.value = value;
    return form.click(name);
  }
  if (verb == "type") {
    form.set_focus(name);
    // Typing replaces the whole text and runs no handler. For a locked box or another kind of
    // control only the focus can change.
    if (control.kind == ControlKind::TextBox && !control.locked)
      control.caption = ole::from_utf8(argument.at(1).get<std::string>());
    return;
  }
  if (verb == "scroll") {
    // Negative lines are raised to 0, so -2 scrolls to the top.
    control.scroll_top = std::max(0, argument.at(1).get<int>());
    return;
  }
  throw std::invalid_argument("unknown action " + verb);
}

nlohmann::json HeadlessFormBackend::snapshot(const Form& form) {
  nlohmann::json controls = nlohmann::json::array();
  for (const Control& c : form.controls()) {
    // Created as an array so that a control without entries gives [] and not null.
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : c.items) items.push_back(utf8(item));
    // The font written is the effective one, the form's own where the control sets none. Enums
    // other than the kind are written as their integer values.
    controls.push_back({{"name", c.name},
                        {"kind", kind_name(c.kind)},
                        {"container", c.container},
                        {"left", c.left},
                        {"top", c.top},
                        {"width", c.width},
                        {"height", c.height},
                        {"caption", utf8(c.caption)},
                        {"font", font_json(c.font.value_or(form.font))},
                        {"fore_color", c.fore_color},
                        {"back_color", c.back_color},
                        {"mouse_pointer", static_cast<int>(c.mouse_pointer)},
                        {"mouse_icon", image_id(c.mouse_icon)},
                        {"picture", image_id(c.picture)},
                        {"tab_index", c.tab_index},
                        {"locked", c.locked},
                        {"multi_line", c.multi_line},
                        {"scroll_bars", static_cast<int>(c.scroll_bars)},
                        {"transparent", c.transparent},
                        {"alignment", static_cast<int>(c.alignment)},
                        {"sorted", c.sorted},
                        {"default", c.default_button},
                        {"cancel", c.cancel_button},
                        {"items", items},
                        {"list_index", c.list_index},
                        {"value", c.value},
                        {"scroll_top", c.scroll_top}});
  }
  return {{"form", utf8(form.caption)},
          {"border_style", static_cast<int>(form.border_style)},
          {"control_box", form.control_box},
          {"min_button", form.min_button},
          {"max_button", form.max_button},
          {"show_in_taskbar", form.show_in_taskbar},
          {"start_position", static_cast<int>(form.start_position)},
          {"client_width", form.client_width},
          {"client_height", form.client_height},
          {"font", font_json(form.font)},
          {"icon", image_id(form.icon)},
          {"focused", form.focused()},
          {"controls", controls}};
}

void HeadlessFormBackend::record(const Form& form, const nlohmann::json& event) {
  nlohmann::json entry;
  // An unloaded form has no controls left to describe, so it gets a short closed entry instead.
  if (form.loaded()) {
    entry = snapshot(form);
  } else {
    entry = {{"form", utf8(form.caption)}, {"closed", true}};
  }
  entry["event"] = event;
  // The oldest snapshot is dropped first, which keeps the array at no more than MaxShown entries.
  if (shown_.size() >= headless::MaxShown) shown_.erase(0);
  shown_.push_back(entry);
  headless::record("forms", entry);
}

void HeadlessFormBackend::run_modal(Form& form) {
  std::optional<nlohmann::json> script;
  if (!scripts_.empty()) {
    script = std::move(scripts_.front());
    scripts_.pop_front();
  }
  // The shared script is asked only when this backend's queue was empty, so a queued script leaves
  // the shared answers for later showings.
  if (!script) script = headless::next("forms");
  record(form, "load");
  // A script that is not an array counts as having no actions, and the form is closed below.
  if (script && script->is_array()) {
    for (const nlohmann::json& action : *script) {
      if (!form.loaded()) break;
      try {
        ole::trace(ole::TraceChannel::Ui, [&] {
          return "form \"" + utf8(form.caption) + "\": scripted action " + action.dump();
        });
        perform(form, action);
      } catch (const std::exception& error) {
        // A failed action does not end the script. Its snapshot is still recorded below, showing
        // whatever state the action left.
        std::cerr << "scrivora: form \"" << utf8(form.caption) << "\": action " << action.dump()
                  << " not done: " << error.what() << '\n';
      }
      record(form, action);
    }
  }
  // Reached with the form still up when the script was missing or ran out. Unloading comes before
  // recording so the last entry says closed, and the form is never left loaded on return.
  if (form.loaded()) {
    std::cerr << "scrivora: form \"" << utf8(form.caption)
              << "\" closed without an answer (no scripted action closed it)\n";
    form.unload();
    record(form, "close");
  }
}

HeadlessFormBackend& headless_forms() {
  return ole::per_thread<HeadlessFormBackend>([] { return new HeadlessFormBackend(); });
}

FormBackend& form_backend() {
  return installed_backend ? *installed_backend : headless_forms();
}

void set_form_backend(FormBackend* backend) {
  installed_backend = backend;
}

}  // namespace ui
