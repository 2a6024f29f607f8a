// A real window built from a form description (ui::Form): one child window per control
// at its twips position (15 twips to the pixel), the form's fonts, colours and cursors,
// the tab order and the default and cancel buttons. User actions update the form's live
// controls first and then run the control's handler; after each handler the windows show
// the controls again, and the modal loop ends as soon as a handler has unloaded the form
// or the window was closed (which unloads it without running any handler).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/forms.h"
#include "platform/win32ui/windows_api.h"

namespace win32ui {

class FormWindow {
 public:
  static constexpr int TwipsPerPixel = 15;

  // `form` must be loaded; it stays the caller's. `owner` is disabled while it runs.
  FormWindow(ui::Form& form, HWND owner);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  // Shows the window modally; returns once the form has been unloaded.
  void run();
  HWND hwnd() const { return hwnd_; }

  static int to_pixels(int twips) { return (twips + TwipsPerPixel / 2) / TwipsPerPixel; }

 private:
  struct Entry {
    std::string name;
    ui::ControlKind kind;
    HWND hwnd = nullptr;
    int id = 0;
    HFONT font = nullptr;
    HBITMAP picture = nullptr;
    HBRUSH back = nullptr;
    std::vector<std::u16string> items;  // what a list shows now
  };

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  void build();
  void create(const ui::Control& control);
  void refresh();
  void refresh_entry(Entry& entry, const ui::Control& control);
  template <class F>
  void run_handler(F&& action);
  void press(const std::string& name);
  void finish();
  Entry* entry_of(HWND child);
  Entry* entry_by_id(int id);
  LRESULT colour(HDC dc, HWND child);

  ui::Form& form_;
  HWND owner_;
  HWND hwnd_ = nullptr;
  HFONT form_font_ = nullptr;
  std::vector<Entry> entries_;
  bool finished_ = false;
  bool in_refresh_ = false;
};

}  // namespace win32ui
