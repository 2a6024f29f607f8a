// The view's window procedure: drawing through an off-screen bitmap (kept while the box
// is locked against drawing), the system caret, and the translation of Win32 input into
// the box's key codes (the virtual-key codes are the box's), shift masks and twips.
// The system's headers (and their macros) come after every other header of the project.
// clang-format off
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include "platform/container/child_extender.h"
#include "platform/ui/ui.h"
#include "platform/win32ui/box_painter.h"
#include "platform/win32ui/box_window.h"
// clang-format on

namespace win32ui {
namespace {

// Shows a rich text box in a child window and turns that window's messages into calls on the box.
// Input goes through handle to the box and then to sync, which compares a fresh snapshot of the
// box with the last one and, on a difference, lays out, scrolls, repaints and moves the caret. A
// timer runs the same sync, so changes made without the view show up too. The box's layout and
// mouse coordinates are in twips, while scrolling and painting are in pixels. Painting goes into a
// kept bitmap, and dirty_ tells whether that bitmap is out of date.
constexpr double Tpp = GdiMeasurer::TwipsPerPixel;
constexpr wchar_t ClassName[] = L"ScrivoraBox";
constexpr UINT_PTR PollTimer = 1;
constexpr UINT PollMs = 40;
constexpr int WheelStep = 48;  // pixels per notch
constexpr short PageUpKey = 33, PageDownKey = 34;

// The function's own address selects the module that contains this code, which in a DLL is not the
// host's executable. The reference count stays unchanged, so no FreeLibrary is owed.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

// The static initialiser runs once per process load, and a class that already exists counts as
// success. The result is not used here: a failed registration shows up as a null window from
// CreateWindowExW.
void register_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS Windows reports the second press as another WM_LBUTTONDOWN and
    // WM_LBUTTONDBLCLK does not arrive.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its object is known
    wc.hInstance = this_module();
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = ClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
}

// GetKeyState returns a negative value while a key is down. It reports the state as of the message
// being handled, so the mask fits the event even when messages are handled late.
ole::SHORT shift_state() {
  ole::SHORT s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= richtext::ShiftMask;
  if (GetKeyState(VK_CONTROL) < 0) s |= richtext::CtrlMask;
  if (GetKeyState(VK_MENU) < 0) s |= richtext::AltMask;
  return s;
}

// The bits match the single-button codes used for presses and releases: left 1, right 2, middle 4.
// Left and middle held together give 5.
ole::SHORT buttons_of(WPARAM w) {
  ole::SHORT b = 0;
  if (w & MK_LBUTTON) b |= 1;
  if (w & MK_RBUTTON) b |= 2;
  if (w & MK_MBUTTON) b |= 4;
  return b;
}

// MousePointer values and the system cursors that show them (by resource number);
// 0 (and 99 without an icon of its own) is the text box's usual I-beam.
constexpr std::array<std::pair<ole::LONG, WORD>, 17> Cursors{{
    {0, 32513},
    {1, 32512},
    {2, 32515},
    {3, 32513},
    {4, 32512},
    {5, 32646},
    {6, 32643},
    {7, 32645},
    {8, 32642},
    {9, 32644},
    {10, 32516},
    {11, 32514},
    {12, 32648},
    {13, 32650},
    {14, 32651},
    {15, 32646},
    {99, 32513},
}};

// A value missing from the table keeps the I-beam. System cursors loaded with a null instance are
// shared and must not be destroyed.
HCURSOR cursor_of(ole::LONG pointer) {
  WORD id = 32513;  // the I-beam
  for (const auto& [value, resource] : Cursors)
    if (value == pointer) id = resource;
  return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
}

}  // namespace

// What the view last showed, compared member by member in sync. A box setting that affects drawing
// or layout has to be added here and filled in sync, or a change to it goes unnoticed by the poll.
struct BoxWindow::Look {
  std::uint64_t revision = 0;
  std::int32_t anchor = -1, caret = -1;
  richtext::BaseFont base;
  ole::OLE_COLOR back_color = 0;
  ole::LONG border = -1;
  bool hide_selection = false, enabled = true, focused = false;
  float right_margin = -1, bullet_indent = -1;
  std::u16string tool_tip;
  friend bool operator==(const Look&, const Look&) = default;
};

// The measurer is handed to the box before the first relayout, which needs it for line widths. The
// messages sent during window creation went to DefWindowProcW, so the first layout has to be asked
// for explicitly at the end.
BoxWindow::BoxWindow(richtext::RichTextBox& box, container::ChildExtender* extender, HWND parent,
                     const RECT& position, BoxWindowListener* listener)
    : box_(box),
      extender_(extender),
      listener_(listener),
      measurer_(std::make_shared<GdiMeasurer>()),
      look_(std::make_unique<Look>()) {
  register_class();
  // The box measures with the same object that paint_box and point_of use, so line breaks, drawn
  // text and caret positions agree.
  box_.set_measurer(measurer_);
  hwnd_ = CreateWindowExW(0, ClassName, L"",
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_TABSTOP,
                          position.left, position.top, position.right - position.left,
                          position.bottom - position.top, parent, nullptr, this_module(), nullptr);
  if (hwnd_) {
    // The object pointer is stored before the procedure is switched, so window_proc finds it from
    // its first message.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxWindow::window_proc));
    SetTimer(hwnd_, PollTimer, PollMs, nullptr);
  }
  // While the lock lasts, request_repaint just sets dirty_ and invalidates nothing, so the unlock
  // has to ask for the repaint. The callback holds this, which is why the destructor unsubscribes
  // before it tears anything down.
  lock_token_ = ui::subscribe_lock(box_.hWnd(), [this](ole::HWND, ui::LockChange change) {
    if (change == ui::LockChange::Unlocked) request_repaint();
  });
  relayout();
  sync();
}

BoxWindow::~BoxWindow() {
  ui::unsubscribe_lock(lock_token_);
  if (hwnd_) {
    KillTimer(hwnd_, PollTimer);
    // With the pointer cleared, the messages DestroyWindow sends go to DefWindowProcW and cannot
    // reach the listener or a half-destroyed view.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (rendered_) DeleteObject(rendered_);
  if (tool_tip_) DestroyWindow(tool_tip_);
  box_.set_measurer(nullptr);
}

LRESULT CALLBACK BoxWindow::window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<BoxWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, w, l);
  return self->handle(message, w, l);
}

// A box without a window handle does not count as locked, even if locked_window() returns 0 as
// well.
bool BoxWindow::locked() const {
  return box_.hWnd() != 0 && ui::locked_window() == box_.hWnd();
}

// A change of size comes back as WM_SIZE, which does the new layout, so nothing more is needed
// here.
void BoxWindow::move(const RECT& position) {
  if (!hwnd_) return;
  MoveWindow(hwnd_, position.left, position.top, position.right - position.left,
             position.bottom - position.top, TRUE);
}

// The client area leaves out the frame and the scroll bar. Without a window it is an empty
// rectangle, so callers can still calculate with it.
RECT BoxWindow::text_area() const {
  RECT r{};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return r;
}

// Takes a snapshot, applies what differs from the last one and stores it. It is called after
// input, on focus changes and by the timer, so the unchanged case must stay cheap.
void BoxWindow::sync() {
  Look now;
  now.revision = box_.revision();
  now.anchor = box_.anchor();
  now.caret = box_.caret();
  now.base = box_.base_font();
  now.back_color = box_.BackColor();
  now.border = box_.BorderStyle();
  now.hide_selection = box_.HideSelection() != 0;
  now.right_margin = box_.RightMargin();
  now.bullet_indent = box_.BulletIndent();
  now.focused = focused_;
  // Without a hosting surface the defaults of Look stand: enabled and no tool tip.
  if (extender_) {
    now.enabled = extender_->Enabled() != 0;
    now.tool_tip = extender_->ToolTipText();
  }
  if (now == *look_) return;
  if (now.tool_tip != look_->tool_tip) show_tool_tip(now.tool_tip);
  // Scrolling to the caret is tied to a caret or document change. Otherwise a mere colour change
  // would pull the view back from where the user had scrolled.
  const bool moved = now.caret != look_->caret || now.revision != look_->revision;
  if (hwnd_ && now.enabled != look_->enabled) EnableWindow(hwnd_, now.enabled);
  if (hwnd_ && now.border != look_->border) {
    // BorderStyle 1 is the sunken frame of a text box, outside the scroll bar.
    LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    ex = now.border != 0 ? (ex | WS_EX_CLIENTEDGE) : (ex & ~LONG_PTR(WS_EX_CLIENTEDGE));
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
    // Windows keeps using the old frame after a style change until SWP_FRAMECHANGED makes it
    // recalculate. The client area changes size with it, so WM_SIZE can run inside this call.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  *look_ = std::move(now);
  // The layout comes first because it refreshes content_height_, against which scroll_to clamps
  // when the caret is brought into view.
  relayout();
  if (moved) ensure_caret_visible();
  request_repaint();
  update_caret();
}

// The hosting surface's ToolTipText shows over the whole view (none while empty).
void BoxWindow::show_tool_tip(const std::u16string& text) {
  if (!hwnd_) return;
  // The tool tip window is created at the first non-empty text and then kept for later ones.
  if (!tool_tip_ && !text.empty()) {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    tool_tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                                nullptr, this_module(), nullptr);
  }
  if (!tool_tip_) return;
  std::wstring shown(text.begin(), text.end());
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND makes the whole window the tool, and TTF_SUBCLASS lets the tool tip watch the
  // mouse messages itself, so handle need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = shown.data();
  // The old tool is removed first and added again with the new text. An empty text stops after the
  // removal, so nothing is shown.
  SendMessageW(tool_tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (!text.empty()) SendMessageW(tool_tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Gives the box its wrap width and page height in twips, then fits the scroll bar to the new
// lines. A client width of 206 pixels leaves 200 inside the padding, which is 3000 twips at 15 per
// pixel.
void BoxWindow::relayout() {
  const RECT area = text_area();
  const int inner_w = (area.right - area.left) - 0 - 2 * Padding;
  const int inner_h = (area.bottom - area.top) - 0 - 2 * Padding;
  // RightMargin, when set, is where lines wrap; otherwise they wrap at the view's width.
  const float margin = box_.RightMargin();
  // The lower bound of one pixel in twips keeps the wrap width positive in a view narrower than
  // its padding.
  box_.set_wrap_width(margin > 0 ? int(margin) : std::max(int(inner_w * Tpp), int(Tpp)));
  box_.set_page_height(int(std::max(0, inner_h) * Tpp));
  update_scroll_bar();
  dirty_ = true;
}

void BoxWindow::update_scroll_bar() {
  if (!hwnd_) return;
  const auto& lines = box_.layout().lines();
  const int height_twips = lines.empty() ? 0 : lines.back().y + lines.back().height;
  // Rounding up keeps a last partial pixel reachable. A last line at y 3000 with height 290 ends
  // at 3290 twips, or 219.3 pixels, so the content is 220 + 6 = 226 pixels high.
  content_height_ = int(std::ceil(height_twips / Tpp)) + 2 * Padding + 0;
  const RECT area = text_area();
  const int page = area.bottom - area.top;
  // Pulls the position back when the document has become shorter or the view taller.
  scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, content_height_ - page));
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // Windows lets the thumb reach nMax - nPage + 1, so the last pixel index is given. With content
  // 226 and page 100 that is 225 - 100 + 1 = 126, the same limit as scroll_to uses.
  si.nMax = std::max(0, content_height_ - 1);
  si.nPage = UINT(std::max(0, page));
  si.nPos = scroll_y_;
  // Windows hides the bar when the page covers the range. That changes the client width and can
  // bring a nested WM_SIZE with another layout.
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

// Scrolling by wheel, bar, keys or caret ends here, so the clamping is in one place. It relies on
// content_height_ being current, and an unchanged position costs no repaint.
void BoxWindow::scroll_to(int y) {
  const RECT area = text_area();
  const int limit = std::max(0, content_height_ - int(area.bottom - area.top));
  const int clamped = std::clamp(y, 0, limit);
  if (clamped == scroll_y_) return;
  scroll_y_ = clamped;
  SetScrollPos(hwnd_, SB_VERT, scroll_y_, TRUE);
  request_repaint();
  update_caret();
}

// Converts a document position to client pixels. A line at 600 twips with 20 pixels scrolled off
// gives 3 + 40 - 20 = 23. The result may lie outside the view when the line is scrolled away.
POINT BoxWindow::point_of(std::int32_t pos) {
  const auto& layout = box_.layout();
  const int origin = Padding;
  if (layout.lines().empty()) return {origin, origin - scroll_y_};
  const auto& line = layout.lines()[size_t(layout.line_from_char(pos))];
  const int x = layout.x_of(box_.document(), box_.base_font(), *measurer_, pos);
  return {origin + int(x / Tpp), origin + int(line.y / Tpp) - scroll_y_};
}

// Scrolls just far enough for the caret's line and the padding beside it. With a page of 100, no
// scrolling and a line from pixel 203 to 223, the target is 223 + 3 - 100 = 126.
void BoxWindow::ensure_caret_visible() {
  const auto& layout = box_.layout();
  if (layout.lines().empty() || !hwnd_) return;
  const auto& line = layout.lines()[size_t(layout.line_from_char(box_.caret()))];
  const int origin = Padding;
  const int top = origin + int(line.y / Tpp);
  const int bottom = origin + int(std::ceil((line.y + line.height) / Tpp));
  const RECT area = text_area();
  const int page = area.bottom - area.top;
  if (top - origin < scroll_y_)
    scroll_to(top - origin);
  else if (bottom + origin > scroll_y_ + page)
    scroll_to(bottom + origin - page);
}

// The system caret shows where typing goes while the selection is empty; input methods
// place their windows by it.
void BoxWindow::update_caret() {
  if (!hwnd_ || !focused_) return;
  const auto& layout = box_.layout();
  int height = 16;
  if (!layout.lines().empty())
    height =
        std::max(1, int(layout.lines()[size_t(layout.line_from_char(box_.caret()))].height / Tpp));
  // A caret's height is fixed when it is created, and lines differ in height, so it is made anew.
  // A new caret stays hidden until ShowCaret, which is left out for a selection or a locked box.
  if (caret_made_) DestroyCaret();
  caret_made_ = CreateCaret(hwnd_, nullptr, 1, height) != 0;
  const POINT p = point_of(box_.caret());
  SetCaretPos(p.x, p.y);
  if (box_.anchor() == box_.caret() && !locked()) ShowCaret(hwnd_);
}

// dirty_ is set even while locked, so the first paint after the unlock redraws the bitmap instead
// of copying the old one.
void BoxWindow::request_repaint() {
  dirty_ = true;
  if (hwnd_ && !locked()) InvalidateRect(hwnd_, nullptr, FALSE);
}

void BoxWindow::after_input() {
  sync();
}

// Draws with the view's current scroll position and focus, so a snapshot shows the part of the
// document now in view.
void BoxWindow::draw(HDC dc, const RECT& area, bool dc_is_elsewhere) {
  PaintState state;
  state.scroll_y = scroll_y_;
  state.focused = focused_;
  state.enabled = extender_ ? extender_->Enabled() != 0 : true;
  // Drawn elsewhere (a container's snapshot), the border is part of the picture.
  state.border = dc_is_elsewhere;
  paint_box(dc, area, box_, *measurer_, state);
}

// While the box's window is locked the last drawing stays on the screen.
void BoxWindow::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  const RECT area = text_area();
  const SIZE size{area.right - area.left, area.bottom - area.top};
  const bool resized = size.cx != rendered_size_.cx || size.cy != rendered_size_.cy;
  HDC memory = CreateCompatibleDC(dc);
  if (!locked() && (dirty_ || resized || !rendered_)) {
    if (resized || !rendered_) {
      if (rendered_) DeleteObject(rendered_);
      // The bitmap is made from the window's context because a fresh memory context holds a
      // monochrome one. The minimum of 1 covers an empty client area.
      rendered_ =
          CreateCompatibleBitmap(dc, std::max<LONG>(1, size.cx), std::max<LONG>(1, size.cy));
      rendered_size_ = size;
    }
    HGDIOBJ old = SelectObject(memory, rendered_);
    draw(memory, area, false);
    // The bitmap must be out of the context before it is deleted or selected into another one.
    SelectObject(memory, old);
    dirty_ = false;
  }
  // There may be no bitmap yet if the box was locked before its first drawing; then nothing is
  // copied.
  if (rendered_) {
    HGDIOBJ old = SelectObject(memory, rendered_);
    BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
  }
  DeleteDC(memory);
  EndPaint(hwnd_, &ps);
}

// The inverse of point_of for mouse positions. A click at (13, 23) with 20 pixels scrolled off
// gives (150, 600) twips.
POINT BoxWindow::to_twips(LPARAM l) const {
  const int origin = Padding;
  // The casts to short keep the sign: with the mouse captured, positions left of or above the view
  // are negative.
  const int x = short(LOWORD(l)), y = short(HIWORD(l));
  return {LONG((x - origin) * Tpp), LONG((y - origin + scroll_y_) * Tpp)};
}

void BoxWindow::on_key_down(WPARAM w, LPARAM) {
  const auto code = ole::SHORT(w & 0xFFFF);
  const bool page = code == PageUpKey || code == PageDownKey;
  // After Page Up or Page Down the document scrolls with the caret, which stays on the
  // row of the view where it was.
  const int row = page ? point_of(box_.caret()).y : 0;
  box_.key_down(code, shift_state());
  after_input();
  if (page) {
    // Measured after after_input, which may itself have scrolled. If the caret was at pixel 60 and
    // is now at 360, scrolling on by 300 puts it back at 60.
    const int now = point_of(box_.caret()).y;
    scroll_to(scroll_y_ + (now - row));
  }
}

void BoxWindow::place_composition_window() {
  HIMC context = ImmGetContext(hwnd_);
  if (!context) return;
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = point_of(box_.caret());
  ImmSetCompositionWindow(context, &form);
  LOGFONTW font{};
  // The font comes from the character before the caret: at position 5 that is the format at 4. At
  // position 0 there is none before it, so the format at 0 is used.
  const std::int32_t at = box_.caret();
  GetObjectW(measurer_->font(box_.document().format_at(at > 0 ? at - 1 : 0), box_.base_font()),
             sizeof(font), &font);
  ImmSetCompositionFontW(context, &font);
  ImmReleaseContext(hwnd_, context);
}

// The input method's result is typed as the keyboard types: a KeyPress for each code
// unit, then Change. The text being composed stays in the input method's own window at
// the caret.
bool BoxWindow::on_ime_composition(LPARAM l) {
  if (!(l & GCS_RESULTSTR)) return false;
  HIMC context = ImmGetContext(hwnd_);
  if (!context) return false;
  // A call without a buffer returns the size in bytes, and errors are negative. Six bytes make
  // three code units.
  const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  std::u16string result;
  if (bytes > 0) {
    result.resize(size_t(bytes) / sizeof(wchar_t));
    ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), DWORD(bytes));
  }
  ImmReleaseContext(hwnd_, context);
  std::u16string typed;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // A line break becomes a single carriage return, as Enter types it: "a\r\nb" turns into
    // "a\rb", and a lone line feed becomes a carriage return as well.
    if (result[i] == u'\n' && i > 0 && result[i - 1] == u'\r') continue;
    typed += result[i] == u'\n' ? u'\r' : result[i];
  }
  if (!typed.empty()) box_.type_text(typed);
  after_input();
  place_composition_window();
  // Reporting the message as handled keeps DefWindowProcW from turning the result into character
  // messages, which would type the text a second time.
  return true;
}

LRESULT BoxWindow::handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      paint();
      return 0;
    case WM_PRINTCLIENT: {
      const RECT area = text_area();
      draw(reinterpret_cast<HDC>(w), area, false);
      return 0;
    }
    // Claims the background as erased, since paint covers the client area from the bitmap; erasing
    // first would flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      relayout();
      ensure_caret_visible();
      request_repaint();
      update_caret();
      return 0;
    case WM_TIMER:
      if (w == PollTimer) sync();
      return 0;
    // Without these codes a dialog loop would take Tab, the arrows, Enter and Escape for itself.
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_SETFOCUS:
      focused_ = true;
      sync();
      update_caret();
      if (listener_) listener_->focus_changed(true);
      return 0;
    case WM_KILLFOCUS:
      // Cleared before sync, so the update_caret inside it returns early and does not create the
      // caret again.
      focused_ = false;
      if (caret_made_) DestroyCaret();
      caret_made_ = false;
      sync();
      if (listener_) listener_->focus_changed(false);
      return 0;
    case WM_MOUSEACTIVATE:
      if (listener_) listener_->activation_requested();
      return MA_ACTIVATE;
    case WM_KEYDOWN:
      on_key_down(w, l);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      // Alt combinations belong to the container's menus and mnemonics first.
      const MSG msg{hwnd_, message, w, l, 0, {}};
      if (listener_ && listener_->offer_accelerator(msg)) return 0;
      if (message == WM_SYSKEYDOWN)
        box_.key_down(ole::SHORT(w & 0xFFFF), shift_state());
      else
        box_.key_up(ole::SHORT(w & 0xFFFF), shift_state());
      // Still passed on, so that the system's own Alt handling, such as Alt+F4, works.
      return DefWindowProcW(hwnd_, message, w, l);
    }
    case WM_KEYUP:
      box_.key_up(ole::SHORT(w & 0xFFFF), shift_state());
      return 0;
    case WM_CHAR:
      // Each typed code unit is a KeyPress, control characters included (Enter is 13,
      // Backspace 8, Ctrl+A 1), as the box expects.
      box_.key_press(ole::SHORT(w & 0xFFFF));
      after_input();
      return 0;
    case WM_IME_STARTCOMPOSITION:
      place_composition_window();
      return DefWindowProcW(hwnd_, message, w, l);
    case WM_IME_COMPOSITION:
      if (on_ime_composition(l)) return 0;
      return DefWindowProcW(hwnd_, message, w, l);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // SetFocus runs WM_SETFOCUS before it returns, so the box hears of the press after the focus
      // change. The capture keeps moves and the release coming when the mouse leaves the view.
      SetFocus(hwnd_);
      SetCapture(hwnd_);
      const ole::SHORT button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4;
      const POINT t = to_twips(l);
      box_.mouse_down(button, shift_state(), float(t.x), float(t.y));
      after_input();
      return 0;
    }
    case WM_MOUSEMOVE: {
      const POINT t = to_twips(l);
      box_.mouse_move(buttons_of(w), shift_state(), float(t.x), float(t.y));
      // Moves without the left button skip the sync. During a drag the caret is kept in view, so
      // dragging past an edge scrolls.
      if (w & MK_LBUTTON) {
        after_input();
        ensure_caret_visible();
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      if (GetCapture() == hwnd_) ReleaseCapture();
      const ole::SHORT button = message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 2 : 4;
      const POINT t = to_twips(l);
      box_.mouse_up(button, shift_state(), float(t.x), float(t.y));
      after_input();
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const POINT t = to_twips(l);
      box_.double_click(float(t.x), float(t.y));
      after_input();
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One notch is a delta of 120, positive away from the user. A delta of -240 gives -2 * 48,
      // so the view moves down 96 pixels.
      scroll_to(scroll_y_ - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * WheelStep);
      return 0;
    case WM_VSCROLL: {
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_ALL;
      GetScrollInfo(hwnd_, SB_VERT, &si);
      int y = scroll_y_;
      switch (LOWORD(w)) {
        case SB_LINEUP:
          y -= 16;
          break;
        case SB_LINEDOWN:
          y += 16;
          break;
        case SB_PAGEUP:
          y -= int(si.nPage);
          break;
        case SB_PAGEDOWN:
          y += int(si.nPage);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // The message itself carries just 16 bits of the thumb position; nTrackPos has the full
          // value.
          y = si.nTrackPos;
          break;
        case SB_TOP:
          y = 0;
          break;
        case SB_BOTTOM:
          y = content_height_;
          break;
        default:
          break;
      }
      scroll_to(y);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(l) == HTCLIENT) {
        // Read on each cursor message, so a changed MousePointer needs no entry in Look.
        SetCursor(cursor_of(box_.MousePointer()));
        return TRUE;
      }
      return DefWindowProcW(hwnd_, message, w, l);
    case WM_SYSCOLORCHANGE:
      request_repaint();
      return 0;
    case WM_NCDESTROY:
      // The container destroyed its window, and this one with it, before deactivating the
      // control: the view goes on without a window until it is destroyed itself.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      caret_made_ = false;
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, w, l);
  }
}

}  // namespace win32ui
