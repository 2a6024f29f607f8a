// Forms: building the controls from the design on load, destroying them on unload, and
// the focus moving along the tab order.
#include "platform/ui/forms.h"

#include <algorithm>

#include "platform/ole/com_error.h"
#include "platform/ui/forms_backend.h"

namespace ui {
namespace {

inline constexpr ole::HRESULT FormAlreadyShown = ole::hr(0x800A0190);  // error 400

char16_t fold(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Alphabetical order as a sorted list keeps it: letters compare without regard to case,
// ties fall back to the exact text so the order is total.
bool alphabetically_before(std::u16string_view a, std::u16string_view b) {
  const auto folded =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                   [](char16_t x, char16_t y) { return fold(x) < fold(y); });
  const auto folded_after =
      std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                   [](char16_t x, char16_t y) { return fold(x) < fold(y); });
  if (folded || folded_after) return folded;
  return a < b;
}

}  // namespace

bool Control::takes_focus() const {
  return kind != ControlKind::Label && kind != ControlKind::Frame && kind != ControlKind::Picture;
}

void Control::add_item(std::u16string_view item) {
  if (!sorted) {
    items.emplace_back(item);
    return;
  }
  auto at = std::upper_bound(
      items.begin(), items.end(), item,
      [](std::u16string_view x, const std::u16string& y) { return alphabetically_before(x, y); });
  items.emplace(at, item);
}

std::u16string Control::selected_text() const {
  if (list_index < 0 || static_cast<std::size_t>(list_index) >= items.size()) return {};
  return items[static_cast<std::size_t>(list_index)];
}

void Form::design(Control control) {
  design_.push_back(std::move(control));
}

void Form::load() {
  if (loaded_) return;
  controls_ = design_;
  loaded_ = true;
  focused_.clear();
  if (auto order = focus_order(); !order.empty()) focused_ = order.front()->name;
  if (on_load) on_load();
}

void Form::unload() {
  controls_.clear();
  focused_.clear();
  loaded_ = false;
}

void Form::show_modal() {
  // Only a form that is not up already can be shown; asking again from inside its own
  // modal loop (a host handler running meanwhile) is refused.
  if (showing_)
    throw ole::ComError(FormAlreadyShown, u"Form already displayed; can't show modally");
  load();
  if (!loaded_) return;  // the load handler may unload the form again
  showing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{showing_};
  form_backend().run_modal(*this);
  // A backend that returns with the form still up has closed it.
  unload();
}

Control* Form::find(std::string_view name) {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [&](const Control& c) { return c.name == name; });
  return it == controls_.end() ? nullptr : &*it;
}

const Control* Form::find(std::string_view name) const {
  return const_cast<Form*>(this)->find(name);
}

Control& Form::control(std::string_view name) {
  if (Control* c = find(name)) return *c;
  // An object that is not loaded or has no such member, as the window system reports it.
  throw ole::ComError(ole::E_FAIL, u"no such control");
}

void Form::click(std::string_view name) {
  const Control* c = find(name);
  if (!c || !c->on_click) return;
  auto handler = c->on_click;
  handler();
}

void Form::mouse_move(std::string_view name) {
  const Control* c = find(name);
  if (!c || !c->on_mouse_move) return;
  auto handler = c->on_mouse_move;
  handler();
}

void Form::mouse_move_over_form() {
  if (!loaded_ || !on_mouse_move) return;
  auto handler = on_mouse_move;
  handler();
}

std::vector<const Control*> Form::focus_order() const {
  std::vector<const Control*> order;
  for (const Control& c : controls_)
    if (c.takes_focus()) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->tab_index < b->tab_index; });
  return order;
}

void Form::set_focus(std::string_view name) {
  if (const Control* c = find(name); c && c->takes_focus()) focused_ = c->name;
}

void Form::focus_next() {
  auto order = focus_order();
  if (order.empty()) return;
  auto it = std::find_if(order.begin(), order.end(),
                         [&](const Control* c) { return c->name == focused_; });
  focused_ = (it == order.end() || std::next(it) == order.end()) ? order.front()->name
                                                                 : (*std::next(it))->name;
}

}  // namespace ui
