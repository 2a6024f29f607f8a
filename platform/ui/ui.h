// The window-system seam used by the control and its dialogs: the draw lock, the
// message box, screen fonts and opening an address. Each call goes to the current
// backend: the headless one (default; scripted and recorded) or the Qt one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"

namespace ui {

using ole::BOOL;
using ole::HWND;

// A new window handle, unique for the process (32-bit, never 0).
HWND allocate_window();
void release_window(HWND hwnd);
// Whether allocate_window handed out hwnd and it has not been released.
bool is_window(HWND hwnd);

// Stops `hwnd` from being drawn until LockWindowUpdate(0). One window is locked at a
// time: locking a second while one is locked fails (returns 0). Unlocking when nothing
// is locked returns 0. A handle that allocate_window did not hand out, or that was
// released, is not a window and cannot be locked (returns 0). Releasing the locked
// window unlocks it.
BOOL LockWindowUpdate(HWND hwnd);
HWND locked_window();  // 0 when none

// A window of the system itself (a Win32 backend's, by its handle value) taken in as a
// window here: locking it also locks it with the system's LockWindowUpdate (user32), so
// the system does not draw it either. release_window gives it up again.
void adopt_system_window(HWND hwnd);

// Views subscribe to hear when their window is locked and unlocked, so they can skip
// drawing while locked and repaint once on unlock. Listeners run inside the
// LockWindowUpdate (or release_window) call that made the change.
enum class LockChange { Locked, Unlocked };
using LockListener = std::function<void(HWND hwnd, LockChange change)>;
int subscribe_lock(HWND hwnd, LockListener listener);  // returns a token, never 0
void unsubscribe_lock(int token);

// A modal message box with the text, an OK button and no caption of its own.
void MessageBox(std::u16string_view text);

// The families that fontconfig offers for the screen, empty names left out.
std::vector<std::u16string> screen_fonts();

}  // namespace ui

namespace ui {

// Opens an http or https address with the desktop's opener (spawned directly with the
// address as one argument, never through a shell), in `working_folder`. Other schemes
// are refused. Returns whether the opener was started; callers may ignore it.
bool open_address(std::string_view address, std::string_view working_folder);

// ---- Device contexts ----
// A device context is a drawing surface behind a 32-bit handle (HDC). The headless
// backend offers a recording one; the Qt backend adds printers and PDF files.
struct TextRun {
  std::u16string text;
  std::u16string font_name;
  double size_points = 0;
  bool bold = false, italic = false, underline = false, strikethrough = false;
  ole::OLE_COLOR color = 0;
  int x_twips = 0, y_twips = 0;  // baseline origin on the page
};

class DeviceContext {
 public:
  virtual ~DeviceContext() = default;
  // Printable page size, twips.
  virtual int page_width_twips() const = 0;
  virtual int page_height_twips() const = 0;
  // Average advance of `text` in the run's font, twips (for line layout).
  virtual int measure_twips(const TextRun& run) const = 0;
  virtual void start_doc(std::u16string_view name) = 0;
  virtual void start_page() = 0;
  virtual void draw_text(const TextRun& run) = 0;
  virtual void end_page() = 0;
  virtual void end_doc() = 0;
};

// Registers a device context and returns its handle; the registry does not own it.
ole::HDC register_device_context(DeviceContext* dc);
void unregister_device_context(ole::HDC hdc);
// The device context behind a handle, or null for an invalid one.
DeviceContext* device_context(ole::HDC hdc);
// Where the window system has device contexts of its own (a printer's HDC that a host
// passes in), a resolver finds the surface for a handle that was not registered here.
// Null removes it.
using DeviceContextResolver = DeviceContext* (*)(ole::HDC hdc);
void set_device_context_resolver(DeviceContextResolver resolver);

}  // namespace ui
