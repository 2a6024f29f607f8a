// The box's view on Windows: a child window that draws the rich text box's document
// with GDI from the box's own layout (box_painter.h), shows the caret with the system
// caret and the selection, scrolls vertically, and feeds every key, character, mouse
// action and input-method result into the box's input members, so the box raises its
// events exactly as under the headless tests and the Qt view. It follows the box's
// settings (BackColor, BorderStyle, MousePointer, HideSelection, RightMargin) and the
// hosting surface's Enabled and ToolTipText, and draws nothing new while the box's
// window is locked against drawing: one repaint follows the unlock. Changes made by
// host code without the view are picked up by a short poll, as in the Qt view.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/richtext/rich_text_box.h"
#include "platform/win32ui/gdi_measurer.h"
#include "platform/win32ui/windows_api.h"

namespace container {
class ChildExtender;
}

namespace win32ui {

// What the owner of the view hears of it (the in-place control tells its container).
class BoxWindowListener {
 public:
  virtual ~BoxWindowListener() = default;
  virtual void focus_changed(bool gained) = 0;
  // The user clicked the view: the owner may make it the active object first.
  virtual void activation_requested() = 0;
  // A key message the view does not handle itself (Alt combinations, F10), offered to
  // the container's accelerators; returns whether the container took it.
  virtual bool offer_accelerator(const MSG& message) = 0;
};

class BoxWindow {
 public:
  // The box, the hosting surface (optional) and the listener (optional) outlive the view.
  BoxWindow(richtext::RichTextBox& box, container::ChildExtender* extender, HWND parent,
            const RECT& position, BoxWindowListener* listener);
  ~BoxWindow();
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  void move(const RECT& position);
  // Picks up changes the box made without the view (host code) at once.
  void sync();
  // Draws the current document into `area` of a device context: the window's own, or
  // another's (`dc_is_elsewhere`: a container's snapshot, with the border drawn in).
  void draw(HDC dc, const RECT& area, bool dc_is_elsewhere = true);
  // The point of the client area where a position of the document is drawn (caret top).
  POINT point_of(std::int32_t pos);
  const GdiMeasurer& measurer() const { return *measurer_; }

 private:
  struct Look;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  bool locked() const;
  void relayout();
  void update_scroll_bar();
  void scroll_to(int y);
  void ensure_caret_visible();
  void update_caret();
  void after_input();
  void request_repaint();
  void paint();
  POINT to_twips(LPARAM l) const;
  RECT text_area() const;
  void on_key_down(WPARAM w, LPARAM l);
  bool on_ime_composition(LPARAM l);
  void place_composition_window();
  void show_tool_tip(const std::u16string& text);

  richtext::RichTextBox& box_;
  container::ChildExtender* extender_;
  BoxWindowListener* listener_;
  std::shared_ptr<GdiMeasurer> measurer_;
  std::unique_ptr<Look> look_;
  HWND hwnd_ = nullptr;
  HWND tool_tip_ = nullptr;
  HBITMAP rendered_ = nullptr;
  SIZE rendered_size_{};
  bool dirty_ = true;
  bool focused_ = false;
  bool caret_made_ = false;
  int scroll_y_ = 0;
  int content_height_ = 0;
  int lock_token_ = 0;
};

}  // namespace win32ui
