// Building child windows from a form's live controls and keeping the two in step. All
// controls are children of the form window (a control in a frame is placed at the
// frame's offset), created in tab order so the dialog manager's Tab follows it.
// The system's headers (and their macros) come after every other header of the project.
// clang-format off
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include "platform/ui/forms.h"
#include "platform/win32ui/form_window.h"
// clang-format on

namespace win32ui {
namespace {

// Shows a form as a modal window with one native child window per control. The constructor builds
// the windows, and run then pumps messages until the form is unloaded or closed. A user action is
// first copied into the form's control, then the form's handler runs through run_handler, and
// refresh writes the form's state back to the windows. entries_ ties a window to its control by
// name and command id. in_refresh_ keeps the notifications caused by refresh from being taken for
// user actions, and finished_ ends the loop.
constexpr wchar_t ClassName[] = L"ScrivoraForm";
constexpr int FirstId = 100;  // above IDOK and IDCANCEL
constexpr ole::OLE_COLOR SystemColorBit = 0x80000000u;

// The standard 16-colour palette, in index order, as GDI colours.
constexpr std::array<COLORREF, 16> Palette16{
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// With the high bit set, the low word is an index for GetSysColor: 0x8000000F asks for colour 15,
// the button face. Otherwise the low 24 bits already have GDI's layout.
COLORREF colour_of(ole::OLE_COLOR c) {
  if (c & SystemColorBit) return GetSysColor(int(c & 0xFFFF));
  return COLORREF(c & 0xFFFFFF);
}

std::wstring wide(std::u16string_view s) {
  return std::wstring(s.begin(), s.end());
}

// Finds the module by the function's own address, so window classes are registered for the DLL or
// program that holds this code.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

// Creates a font that the caller owns and must delete.
HFONT make_font(const ui::FontSpec& f) {
  std::wstring face = wide(f.name);
  // LF_FACESIZE counts the terminator, so a name of 40 units is cut to 31.
  if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
  // A negative height asks for the character height without internal leading. At 96 dots per inch
  // 12 points become -16. The minimum of 1 avoids 0, which would mean a default height.
  const int height = -std::max(1, int(std::lround(f.size_points * 96.0 / 72.0)));
  return CreateFontW(height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, f.underline,
                     f.strikethrough, BYTE(f.charset == 0 ? DEFAULT_CHARSET : f.charset),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// A picture as a 32-bit bitmap, transparent pixels in the button face colour.
HBITMAP make_bitmap(const ui::Image& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // The pixel memory belongs to the bitmap and goes away with it. Rows of 32-bit pixels need no
  // padding, so a pixel is found at y * width + x.
  auto* pixels = static_cast<std::uint32_t*>(bits);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int y = 0; y < image.height; ++y) {
    const std::string* row = size_t(y) < image.rows.size() ? &image.rows[size_t(y)] : nullptr;
    for (int x = 0; x < image.width; ++x) {
      // A missing row or a row that is too short reads as '.', and a character that is not a
      // hexadecimal digit keeps the face colour. '9' is palette entry 9, red, and is stored as
      // 0x00FF0000.
      const char c = row && size_t(x) < row->size() ? (*row)[size_t(x)] : '.';
      COLORREF v = face;
      if (c >= '0' && c <= '9')
        v = Palette16[size_t(c - '0')];
      else if (c >= 'A' && c <= 'F')
        v = Palette16[size_t(c - 'A' + 10)];
      else if (c >= 'a' && c <= 'f')
        v = Palette16[size_t(c - 'a' + 10)];
      // DIB pixels are blue, green, red from the low byte.
      pixels[size_t(y) * size_t(image.width) + size_t(x)] =
          (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
    }
  }
  return bitmap;
}

// Links a control kind to its system window class and the styles that class needs. create falls
// back to STATIC for a kind that is not in the table.
struct Kind {
  ui::ControlKind kind;
  const wchar_t* window_class;
  DWORD style;
};

constexpr std::array<Kind, 7> Kinds{{
    {ui::ControlKind::Label, L"STATIC", SS_LEFT | SS_NOTIFY},
    {ui::ControlKind::TextBox, L"EDIT", ES_AUTOHSCROLL | WS_BORDER},
    {ui::ControlKind::ListBox, L"LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_BORDER},
    {ui::ControlKind::CheckBox, L"BUTTON", BS_AUTOCHECKBOX},
    {ui::ControlKind::Frame, L"BUTTON", BS_GROUPBOX},
    {ui::ControlKind::CommandButton, L"BUTTON", BS_PUSHBUTTON},
    {ui::ControlKind::Picture, L"STATIC", SS_BITMAP | SS_NOTIFY},
}};

DWORD style_of(const ui::Control& c) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  for (const Kind& k : Kinds)
    if (k.kind == c.kind) style |= k.style;
  if (c.takes_focus()) style |= WS_TABSTOP;
  if (c.kind == ui::ControlKind::Label) {
    if (c.alignment == ui::Alignment::Right) style = (style & ~SS_LEFT) | SS_RIGHT;
    if (c.alignment == ui::Alignment::Center) style = (style & ~SS_LEFT) | SS_CENTER;
  }
  if (c.kind == ui::ControlKind::TextBox) {
    // A multi-line box loses ES_AUTOHSCROLL so that its text wraps. A horizontal scroll bar adds
    // it back further down, so that test has to come after this one.
    if (c.multi_line)
      style = (style & ~DWORD(ES_AUTOHSCROLL)) | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (c.locked) style |= ES_READONLY;
    if (c.scroll_bars == ui::ScrollBars::Vertical || c.scroll_bars == ui::ScrollBars::Both)
      style |= WS_VSCROLL;
    if (c.scroll_bars == ui::ScrollBars::Horizontal || c.scroll_bars == ui::ScrollBars::Both)
      style |= WS_HSCROLL | ES_AUTOHSCROLL;
  }
  // A sorted list box orders its rows itself, so row numbers may differ from the form's item
  // indexes. Both directions of the selection go through the item's text for that reason.
  if (c.kind == ui::ControlKind::ListBox && c.sorted) style |= LBS_SORT;
  if (c.kind == ui::ControlKind::CommandButton && c.default_button)
    style = (style & ~DWORD(BS_PUSHBUTTON)) | BS_DEFPUSHBUTTON;
  return style;
}

void register_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = this_module();
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = ClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
}

// Windows may report a length larger than the text, so the buffer is cut at the terminator after
// the copy.
std::u16string window_text(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring text(size_t(n) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(wcslen(text.c_str()));
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// The styles are settled first, because the outer size depends on them, and the window is created
// before its controls. build makes the child windows and refresh then fills them from the form.
FormWindow::FormWindow(ui::Form& form, HWND owner) : form_(form), owner_(owner) {
  register_class();
  // No WS_CLIPCHILDREN: a frame draws only its outline, the form's background shows inside.
  DWORD style = WS_POPUP;
  DWORD ex_style = WS_EX_CONTROLPARENT;
  if (form_.border_style != ui::BorderStyle::None) style |= WS_CAPTION;
  if (form_.border_style == ui::BorderStyle::Sizable) style |= WS_THICKFRAME;
  if (form_.border_style == ui::BorderStyle::FixedDialog) ex_style |= WS_EX_DLGMODALFRAME;
  // Windows shows the minimise and maximise buttons only together with the system menu, so they
  // depend on the control box.
  if (form_.control_box && form_.border_style != ui::BorderStyle::None) {
    style |= WS_SYSMENU;
    if (form_.min_button) style |= WS_MINIMIZEBOX;
    if (form_.max_button) style |= WS_MAXIMIZEBOX;
  }
  if (!form_.show_in_taskbar) ex_style |= WS_EX_TOOLWINDOW;
  RECT frame{0, 0, to_pixels(form_.client_width), to_pixels(form_.client_height)};
  // The form's size is that of its client area. This adds the caption and frame, and it must get
  // the same styles as CreateWindowExW for the result to fit.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  // The area to centre in is the primary screen unless the form asks for its owner and has one.
  // Centring a width of 300 in an area from 100 to 900 gives 100 + (800 - 300) / 2 = 350.
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (form_.start_position == ui::StartPosition::CenterOwner && owner_)
    GetWindowRect(owner_, &around);
  if (form_.start_position != ui::StartPosition::Manual || true) {
    // A manual position of (0, 0) would hide the title bar under nothing; centre it too.
    x = around.left + ((around.right - around.left) - w) / 2;
    y = around.top + ((around.bottom - around.top) - h) / 2;
  }
  const std::wstring caption = wide(form_.caption);
  hwnd_ = CreateWindowExW(ex_style, ClassName, caption.c_str(), style, x, y, w, h, owner_, nullptr,
                          this_module(), nullptr);
  // The object stays usable without a window: run then just unloads the form.
  if (!hwnd_) return;
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWindow::window_proc));
  // Needed before refresh, which gives this font to controls without one of their own.
  form_font_ = make_font(form_.font);
  build();
  refresh();
}

FormWindow::~FormWindow() {
  if (hwnd_) {
    // Messages sent while the window is destroyed then go to DefWindowProcW and not to this
    // object.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // The windows are gone by now, so the fonts, pictures and brushes they used can be deleted.
  // Controls do not take ownership of a font or bitmap set by message.
  for (Entry& e : entries_) {
    if (e.font) DeleteObject(e.font);
    if (e.picture) DeleteObject(e.picture);
    if (e.back) DeleteObject(e.back);
  }
  if (form_font_) DeleteObject(form_font_);
}

void FormWindow::build() {
  // The controls in tab order, then the rest: the dialog manager moves the focus in
  // creation order. Frames go under everything, so the controls they hold stay visible.
  std::vector<const ui::Control*> order = form_.focus_order();
  // order holds pointers into the form's own controls, so that collection must not change while
  // build runs. Controls already in the tab order are skipped, which keeps them from being created
  // twice.
  for (const ui::Control& c : form_.controls())
    if (c.kind != ui::ControlKind::Frame &&
        std::find(order.begin(), order.end(), &c) == order.end())
      order.push_back(&c);
  for (const ui::Control& c : form_.controls())
    if (c.kind == ui::ControlKind::Frame) order.push_back(&c);
  for (const ui::Control* c : order) {
    create(*c);
    // create has just appended the frame's entry, so back() is its window.
    if (c->kind == ui::ControlKind::Frame)
      SetWindowPos(entries_.back().hwnd, HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void FormWindow::create(const ui::Control& c) {
  int left = c.left, top = c.top;
  // A control in a frame is positioned relative to the frame, but its window is a child of the
  // form. At 120 in a frame at 600 it is placed at 720.
  if (!c.container.empty())
    if (const ui::Control* frame = form_.find(c.container)) {
      left += frame->left;
      top += frame->top;
    }
  const wchar_t* window_class = L"STATIC";
  for (const Kind& k : Kinds)
    if (k.kind == c.kind) window_class = k.window_class;
  Entry e;
  e.name = c.name;
  e.kind = c.kind;
  // Ids follow the creation order: the first control gets 100, the third 102. entry_by_id uses
  // them to find the sender of a WM_COMMAND.
  e.id = FirstId + int(entries_.size());
  const DWORD ex_style = c.kind == ui::ControlKind::TextBox || c.kind == ui::ControlKind::ListBox
                             ? WS_EX_CLIENTEDGE
                             : 0;
  // WS_BORDER from the table is masked out here, since text boxes and list boxes get their edge
  // from WS_EX_CLIENTEDGE.
  e.hwnd =
      CreateWindowExW(ex_style, window_class, L"", style_of(c) & ~DWORD(WS_BORDER), to_pixels(left),
                      to_pixels(top), to_pixels(c.width), to_pixels(c.height), hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(e.id)), this_module(), nullptr);
  if (c.kind == ui::ControlKind::Picture && c.picture) {
    e.picture = make_bitmap(*c.picture);
    SendMessageW(e.hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(e.picture));
  }
  // Setting the text can send EN_CHANGE at once. The entry is not in the list yet, so handle finds
  // no entry for the id and ignores it.
  if (c.kind == ui::ControlKind::TextBox) SetWindowTextW(e.hwnd, wide(c.caption).c_str());
  entries_.push_back(std::move(e));
}

// Writes the form's state to the windows. The flag is needed because some of these updates, such
// as setting an edit box's text, send the same notifications as a user does. Entries whose control
// is no longer found are left as they are.
void FormWindow::refresh() {
  in_refresh_ = true;
  for (Entry& e : entries_)
    if (const ui::Control* c = form_.find(e.name)) refresh_entry(e, *c);
  in_refresh_ = false;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void FormWindow::refresh_entry(Entry& e, const ui::Control& c) {
  if (e.font) DeleteObject(e.font);
  e.font = c.font ? make_font(*c.font) : nullptr;
  SendMessageW(e.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(e.font ? e.font : form_font_), FALSE);
  if (e.back) DeleteObject(e.back);
  // Kept in the entry because colour hands it to Windows for painting, so it has to outlive that
  // call.
  e.back = CreateSolidBrush(colour_of(c.back_color));
  const std::u16string shown = window_text(e.hwnd);
  switch (c.kind) {
    case ui::ControlKind::ListBox:
      // The rows are rebuilt just when the items have changed; doing it on each refresh would lose
      // the list's scroll position.
      if (e.items != c.items) {
        SendMessageW(e.hwnd, LB_RESETCONTENT, 0, 0);
        for (const std::u16string& item : c.items)
          SendMessageW(e.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
        e.items = c.items;
      }
      if (c.list_index < 0) {
        SendMessageW(e.hwnd, LB_SETCURSEL, WPARAM(-1), 0);
      } else {
        // A sorted window keeps its own order; the entry is found by its text.
        const std::u16string wanted = c.selected_text();
        // The search starts at the top. With items "b", "a" and list_index 0 in a sorted box, "b"
        // is found in row 1 and that row is selected. If the text is not found, the form's index
        // is used as it is.
        const LRESULT at = SendMessageW(e.hwnd, LB_FINDSTRINGEXACT, WPARAM(-1),
                                        reinterpret_cast<LPARAM>(wide(wanted).c_str()));
        SendMessageW(e.hwnd, LB_SETCURSEL, WPARAM(at == LB_ERR ? c.list_index : at), 0);
      }
      break;
    case ui::ControlKind::CheckBox:
      // BM_SETCHECK sends no BN_CLICKED, so this does not count as a click. The fall-through then
      // updates the caption.
      SendMessageW(e.hwnd, BM_SETCHECK, c.value ? BST_CHECKED : BST_UNCHECKED, 0);
      [[fallthrough]];
    default:
      // Text that is already right is left alone: setting it again would put an edit box's
      // insertion point back at the start after each handler.
      if (shown != c.caption && c.kind != ui::ControlKind::Picture)
        SetWindowTextW(e.hwnd, wide(c.caption).c_str());
  }
}

// Runs a form handler and then brings the windows up to date. A handler may unload the form; then
// the loop is told to end and the windows are not refreshed. Once finished_ is set, further
// actions are ignored.
template <class F>
void FormWindow::run_handler(F&& action) {
  if (finished_) return;
  action();
  if (!form_.loaded()) {
    finish();
    return;
  }
  refresh();
}

void FormWindow::press(const std::string& name) {
  run_handler([&] { form_.click(name); });
}

// Sets just the flag. The window stays in place until the loop in run sees it, because this can be
// called from deep inside one of the window's own messages.
void FormWindow::finish() {
  finished_ = true;
}

// Returns null for a window that is not one of the form's controls, including the form window
// itself, so callers must test the result.
FormWindow::Entry* FormWindow::entry_of(HWND child) {
  for (Entry& e : entries_)
    if (e.hwnd == child) return &e;
  return nullptr;
}

FormWindow::Entry* FormWindow::entry_by_id(int id) {
  for (Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

void FormWindow::run() {
  if (!hwnd_) {
    // Without a window the user could not close the form, so it is unloaded and the caller does
    // not wait for it.
    form_.unload();
    return;
  }
  // Disabling the owner makes the form modal. The earlier state is remembered so that an owner
  // that was already disabled, say by another modal window, stays so.
  const bool owner_was_enabled = owner_ && IsWindowEnabled(owner_);
  if (owner_was_enabled) EnableWindow(owner_, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  for (const Entry& e : entries_)
    if (e.name == form_.focused()) SetFocus(e.hwnd);
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on failure; both end the loop.
  while (!finished_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The dialog manager handles Tab and the arrows here, and turns Enter and Escape into
    // WM_COMMAND with IDOK and IDCANCEL.
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // This loop has taken the quit message out of the queue, so it is posted again for the loop
  // outside.
  if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
  // The owner is enabled before this window is hidden. Otherwise Windows would find it disabled
  // and might activate a window of another program.
  if (owner_was_enabled) EnableWindow(owner_, TRUE);
  ShowWindow(hwnd_, SW_HIDE);
  if (owner_) SetActiveWindow(owner_);
}

// Answers the WM_CTLCOLOR messages: it sets the text colours on the context and returns the brush
// for the control's background. Windows does not delete that brush; it is a system brush or
// belongs to the entry.
LRESULT FormWindow::colour(HDC dc, HWND child) {
  Entry* e = entry_of(child);
  const ui::Control* c = e ? form_.find(e->name) : nullptr;
  if (!c) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  SetTextColor(dc, colour_of(c->fore_color));
  if (c->transparent) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  SetBkColor(dc, colour_of(c->back_color));
  return reinterpret_cast<LRESULT>(e->back);
}

LRESULT CALLBACK FormWindow::window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, w, l);
  return self->handle(message, w, l);
}

LRESULT FormWindow::handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(w), code = HIWORD(w);
      if (id == IDCANCEL) {
        // Escape presses the cancel button; without one it does nothing.
        for (const ui::Control& c : form_.controls())
          if (c.kind == ui::ControlKind::CommandButton && c.cancel_button) {
            press(c.name);
            break;
          }
        return 0;
      }
      if (id == IDOK) {
        // Enter presses the focused button, else the default one.
        if (Entry* e = entry_of(GetFocus()); e && e->kind == ui::ControlKind::CommandButton) {
          press(e->name);
          return 0;
        }
        for (const ui::Control& c : form_.controls())
          if (c.kind == ui::ControlKind::CommandButton && c.default_button) {
            press(c.name);
            break;
          }
        return 0;
      }
      Entry* e = entry_by_id(id);
      // Drops notifications that refresh itself caused; treating them as user input would run
      // handlers from within the update.
      if (!e || in_refresh_) return 0;
      // A copy, so the name stays valid whatever the handler does to the form.
      const std::string name = e->name;
      switch (e->kind) {
        case ui::ControlKind::CommandButton:
          if (code == BN_CLICKED) press(name);
          break;
        case ui::ControlKind::CheckBox:
          if (code == BN_CLICKED) {
            // An automatic check box has already switched itself when BN_CLICKED arrives, so this
            // is the new state. It goes into the control first, so that the click handler sees it.
            const bool on = SendMessageW(e->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
            run_handler([&] {
              if (ui::Control* c = form_.find(name)) c->value = on ? 1 : 0;
              form_.click(name);
            });
          }
          break;
        case ui::ControlKind::ListBox:
          if (code == LBN_SELCHANGE) {
            const LRESULT at = SendMessageW(e->hwnd, LB_GETCURSEL, 0, 0);
            if (at == LB_ERR) break;
            // The window's order may be its own (sorted); the entry is found by its text.
            const LRESULT n = SendMessageW(e->hwnd, LB_GETTEXTLEN, WPARAM(at), 0);
            // A failed length query gives -1, which is raised to 0, so the buffer has room for at
            // least the terminator.
            std::wstring text(size_t(std::max<LRESULT>(n, 0)) + 1, L'\0');
            SendMessageW(e->hwnd, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
            text.resize(wcslen(text.c_str()));
            const std::u16string item(text.begin(), text.end());
            run_handler([&] {
              if (ui::Control* c = form_.find(name)) {
                // Turns the window's row back into the form's index. With items "b", "a" in a
                // sorted box, a click on row 0 reads "a" and stores index 1. Equal texts give the
                // first match, and an unknown text keeps the row number.
                const auto it = std::find(c->items.begin(), c->items.end(), item);
                c->list_index = it == c->items.end() ? int(at) : int(it - c->items.begin());
              }
              form_.click(name);
            });
          }
          break;
        case ui::ControlKind::TextBox:
          // Typing goes straight into the caption without a handler or a refresh. The next refresh
          // then finds the same text and leaves the edit box alone.
          if (code == EN_CHANGE)
            if (ui::Control* c = form_.find(name)) c->caption = window_text(e->hwnd);
          break;
        case ui::ControlKind::Label:
        case ui::ControlKind::Picture:
          // Static controls send STN_CLICKED because of SS_NOTIFY in the style table.
          if (code == STN_CLICKED) press(name);
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_SETCURSOR: {
      // The mouse over a control (or the bare form) is that one's MouseMove; a control
      // with the hand pointer shows it.
      const HWND over = reinterpret_cast<HWND>(w);
      // A child's default procedure passes WM_SETCURSOR to its parent first, which is how moves
      // over controls arrive here. The high word is the mouse message, so button presses are left
      // out.
      if (HIWORD(l) != WM_MOUSEMOVE || finished_) break;
      if (over == hwnd_) {
        run_handler([&] { form_.mouse_move_over_form(); });
        break;
      }
      if (Entry* e = entry_of(over)) {
        const std::string name = e->name;
        run_handler([&] { form_.mouse_move(name); });
        // Looked up again after the handler, which may have changed the control or its pointer.
        const ui::Control* c = form_.find(name);
        if (c && c->mouse_pointer == ui::MousePointer::Hand) {
          SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
          // TRUE stops the processing there, so the child does not put its own cursor back.
          return TRUE;
        }
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      return colour(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_CLOSE:
      // Closing by the window system unloads the form without running any handler.
      if (!finished_) {
        form_.unload();
        finish();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, w, l);
}

}  // namespace win32ui
