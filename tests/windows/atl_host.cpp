// A Win32 program that hosts kelvane.Scrivora in the ATL host window the system ships
// (atl100.dll or atl.dll: AtlAxWinInit, a child of class "AtlAxWin" whose window text is
// the ProgID, AtlAxGetControl), written only from the public documentation of those
// functions and of the OLE interfaces. It sets Text through IDispatch, types into the
// control's window and checks that the text reached the document and that KeyPress and
// Change reached the container through a connection point; resizes the host; saves a
// screenshot; opens the font dialog and the about box and answers them by posting
// WM_CLOSE to their windows; and round-trips the state through IPersistStreamInit.
// Usage: atl_host.exe SCREENSHOT.bmp. Exit code 0 when every check passed.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what);
  std::fflush(stdout);
  if (!ok) ++failures;
}

using AtlAxWinInitFn = BOOL(WINAPI*)();
using AtlAxGetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

DISPID id_of(IDispatch* d, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

HRESULT put_text(IDispatch* d, const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&v, &put, 1, 1};
  const HRESULT h = d->Invoke(id_of(d, L"Text"), IID_NULL, LOCALE_USER_DEFAULT,
                              DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  VariantClear(&v);
  return h;
}

std::wstring get_text(IDispatch* d) {
  VARIANT v;
  VariantInit(&v);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  d->Invoke(id_of(d, L"Text"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v,
            nullptr, nullptr);
  std::wstring out = v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : L"";
  VariantClear(&v);
  return out;
}

HRESULT call(IDispatch* d, const wchar_t* method) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return d->Invoke(id_of(d, method), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                   nullptr, nullptr);
}

// The container's sink for the control's events: counts them by DISPID.
struct EventSink final : IDispatch {
  IID iid{};
  std::vector<DISPID> seen;
  // KeyPress with this character is answered with KeyAscii 0: the box must insert nothing.
  DISPID key_press = DISPID_UNKNOWN;
  wchar_t refused = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, iid)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    seen.push_back(id);
    if (id == key_press && refused && params && params->cArgs == 1 &&
        params->rgvarg[0].vt == (VT_BYREF | VT_I2) && *params->rgvarg[0].piVal == SHORT(refused))
      *params->rgvarg[0].piVal = 0;
    return S_OK;
  }
  int count(DISPID id) const {
    int n = 0;
    for (DISPID s : seen) n += s == id;
    return n;
  }
};

// The DISPID of an event, from the event interface's type information in the library
// that holds the control's class information, as a container finds it.
DISPID event_id(IProvideClassInfo2* class_info, const IID& events, const wchar_t* name) {
  ITypeInfo* coclass = nullptr;
  ITypeLib* lib = nullptr;
  UINT index = 0;
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(class_info->GetClassInfo(&coclass)) || !coclass) return id;
  if (SUCCEEDED(coclass->GetContainingTypeLib(&lib, &index)) && lib) {
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(lib->GetTypeInfoOfGuid(events, &info)) && info) {
      LPOLESTR n = const_cast<LPOLESTR>(name);
      info->GetIDsOfNames(&n, 1, &id);
      info->Release();
    }
    lib->Release();
  }
  coclass->Release();
  return id;
}

// Answers a modal window of the control: the first visible form window of this thread
// is recorded and closed.
enum class Area { Window, Client };
bool save_bmp(HWND window, const wchar_t* path, Area area);
std::wstring answered_caption;
std::wstring form_screenshot;                     // where the answered window's picture goes
const wchar_t* answered_class = L"ScrivoraForm";  // the common dialogs' class is "#32770"
VOID CALLBACK answer_form(HWND, UINT, UINT_PTR timer, DWORD) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (!IsWindowVisible(w) || std::wcscmp(cls, answered_class) != 0) return TRUE;
        wchar_t caption[256] = {};
        GetWindowTextW(w, caption, 256);
        answered_caption = caption;
        if (!form_screenshot.empty()) save_bmp(w, form_screenshot.c_str(), Area::Window);
        // A form closes like any window; a common dialog is cancelled.
        if (std::wcscmp(answered_class, L"#32770") == 0)
          PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        else
          PostMessageW(w, WM_CLOSE, 0, 0);
        return FALSE;
      },
      0);
  if (!answered_caption.empty()) KillTimer(nullptr, timer);
}

void pump(int ms) {
  const DWORD end = GetTickCount() + DWORD(ms);
  MSG msg;
  while (GetTickCount() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

bool save_bmp(HWND window, const wchar_t* path, Area area) {
  RECT r{};
  if (area == Area::Client) {
    // Without a window manager the frame of a top-level window is not drawn.
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  } else {
    GetWindowRect(window, &r);
  }
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The window and its children as they are on the screen.
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  const DWORD row = DWORD((w * 3 + 3) & ~3);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + row * DWORD(h);
  bool ok = false;
  if (FILE* f = _wfopen(path, L"wb")) {
    ok = std::fwrite(&file, sizeof file, 1, f) == 1 &&
         std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, row * DWORD(h), 1, f) == 1;
    std::fclose(f);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

void type_into(HWND target, const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) {
    const SHORT vk = VkKeyScanW(*p);
    // The message loop's TranslateMessage makes the character of each key, as for a
    // person typing.
    PostMessageW(target, WM_KEYDOWN, WPARAM(vk & 0xFF), 1);
    PostMessageW(target, WM_KEYUP, WPARAM(vk & 0xFF), LPARAM(0xC0000001u));
  }
  pump(300);
}

// Keys pressed as a person would, through the system's input queue (modifiers included),
// for the window that has the focus.
void press_keys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD k : keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    inputs.push_back(in);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *--it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
  pump(300);
}

bool clipboard_has(UINT format) {
  if (!OpenClipboard(nullptr)) return false;
  const bool has = GetClipboardData(format) != nullptr;
  CloseClipboard();
  return has;
}

std::wstring clipboard_text() {
  std::wstring out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

void set_clipboard_text(const wchar_t* text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* screenshot = argc > 1 ? argv[1] : L"atl_host.bmp";
  OleInitialize(nullptr);
  // atl.dll registers the host window class as "AtlAxWin"; a versioned library adds its
  // version to the name.
  const wchar_t* host_class = L"AtlAxWin";
  HMODULE atl = LoadLibraryW(L"atl.dll");
  if (!atl) {
    atl = LoadLibraryW(L"atl100.dll");
    host_class = L"AtlAxWin100";
  }
  check(atl != nullptr, "the system's ATL library loads");
  if (!atl) return 1;
  auto init = reinterpret_cast<AtlAxWinInitFn>(
      reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
  auto get_control = reinterpret_cast<AtlAxGetControlFn>(
      reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
  check(init && get_control && init(), "AtlAxWinInit");
  if (!init || !get_control) return 1;

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = L"AtlHostTest";
  RegisterClassW(&wc);
  HWND top = CreateWindowW(L"AtlHostTest", L"ATL host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                           520, 360, nullptr, nullptr, wc.hInstance, nullptr);
  HWND host = CreateWindowExW(0, host_class, L"kelvane.Scrivora", WS_CHILD | WS_VISIBLE, 10, 10,
                              480, 280, top, nullptr, wc.hInstance, nullptr);
  check(host != nullptr, "a child window of the ATL host class with the ProgID");
  pump(300);
  IUnknown* control = nullptr;
  check(host && SUCCEEDED(get_control(host, &control)) && control, "AtlAxGetControl");
  // The control's trace of its container's calls (on standard error) goes on with ours.
  std::fprintf(stderr,
               "---- while the test runs: its own calls, and the host's on resizing ----\n");
  std::fflush(stderr);
  if (!control) return 1;
  IDispatch* dispatch = nullptr;
  control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  check(dispatch != nullptr, "the control's IDispatch");
  if (!dispatch) return 1;

  // The events reach the container through the event interface's connection point.
  EventSink sink;
  IProvideClassInfo2* class_info = nullptr;
  control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&class_info));
  check(class_info && SUCCEEDED(class_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &sink.iid)),
        "IProvideClassInfo2 names the event interface");
  IConnectionPointContainer* points = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
  check(points && SUCCEEDED(points->FindConnectionPoint(sink.iid, &point)) &&
            SUCCEEDED(point->Advise(&sink, &cookie)),
        "the container's sink is connected");

  check(SUCCEEDED(put_text(dispatch, L"Hello from the ATL host")), "Text set through IDispatch");
  pump(200);

  HWND box = nullptr;
  IOleWindow* window = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
    window->GetWindow(&box);
    window->Release();
  }
  check(box != nullptr && IsChild(top, box), "the control is active in place, inside the host");
  if (box) {
    SetFocus(box);
    SendMessageW(box, WM_KEYDOWN, VK_END, 1);  // type at the end
    SendMessageW(box, WM_KEYUP, VK_END, LPARAM(0xC0000001u));
    sink.seen.clear();  // the events of setting Text are not the typing's
    type_into(box, L", typed");
    const std::wstring typed = get_text(dispatch);
    std::printf("  the document holds \"%ls\", %zu events\n", typed.c_str(), sink.seen.size());
    check(typed == L"Hello from the ATL host, typed", "typed text reaches the document");
    const DISPID key_press = event_id(class_info, sink.iid, L"KeyPress");
    const DISPID change = event_id(class_info, sink.iid, L"Change");
    std::printf("  KeyPress is %ld, Change %ld\n", long(key_press), long(change));
    check(key_press != DISPID_UNKNOWN && sink.count(key_press) == 7,
          "KeyPress reached the container for each character");
    check(change != DISPID_UNKNOWN && sink.count(change) == 7, "Change reached the container");
    // A handler's answer through the by-reference KeyAscii reaches the box.
    sink.key_press = key_press;
    sink.refused = L'q';
    type_into(box, L"q");
    check(get_text(dispatch) == typed, "a KeyAscii set to 0 by the container inserts nothing");
    sink.refused = 0;
  }

  // The system clipboard: a copy offers plain text and RTF to every program, a paste takes
  // what another program put there.
  if (box) {
    SetForegroundWindow(top);
    SetFocus(box);
    press_keys({VK_CONTROL, 'A'});
    press_keys({VK_CONTROL, 'C'});
    const UINT rtf_format = RegisterClipboardFormatW(L"Rich Text Format");
    check(clipboard_text() == get_text(dispatch) && clipboard_has(rtf_format),
          "a copy puts CF_UNICODETEXT and \"Rich Text Format\" on the system clipboard");
    set_clipboard_text(L"pasted");
    press_keys({VK_CONTROL, 'V'});
    check(get_text(dispatch) == L"pasted", "a paste takes another program's text");
    put_text(dispatch, L"Hello from the ATL host, typed");
  }

  // Word arrangement while the user types: the pass locks the box's window, formats the
  // word and unlocks it, and the view shows the result.
  if (box) {
    VARIANT args[6];
    for (VARIANT& a : args) VariantInit(&a);
    // Arguments in reverse order: Underlined, StrikeThru, Italic, Color, Bold, Word.
    for (int i : {0, 1, 2}) {
      args[i].vt = VT_BOOL;
      args[i].boolVal = VARIANT_FALSE;
    }
    args[3].vt = VT_I4;
    args[3].lVal = RGB(0, 64, 192);
    args[4].vt = VT_BOOL;
    args[4].boolVal = VARIANT_TRUE;
    args[5].vt = VT_BSTR;
    args[5].bstrVal = SysAllocString(L"Scrivora");
    DISPPARAMS params{args, nullptr, 6, 0};
    const HRESULT added =
        dispatch->Invoke(id_of(dispatch, L"AddArrangableWord"), IID_NULL, LOCALE_USER_DEFAULT,
                         DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    VariantClear(&args[5]);
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS set{&on, &put, 1, 1};
    const HRESULT switched =
        dispatch->Invoke(id_of(dispatch, L"ArrangeWords"), IID_NULL, LOCALE_USER_DEFAULT,
                         DISPATCH_PROPERTYPUT, &set, nullptr, nullptr, nullptr);
    type_into(box, L" scrivora");
    VARIANT rtf;
    VariantInit(&rtf);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    dispatch->Invoke(id_of(dispatch, L"TextRTF"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_PROPERTYGET, &none, &rtf, nullptr, nullptr);
    const std::wstring text = rtf.vt == VT_BSTR && rtf.bstrVal ? rtf.bstrVal : L"";
    VariantClear(&rtf);
    const std::size_t word = text.find(L"crivora");  // the pass may write the table's own case
    const std::size_t bold = text.rfind(L"\\b", word);
    if (word == std::wstring::npos)
      std::printf("  AddArrangableWord 0x%08lx, ArrangeWords 0x%08lx, no word in the RTF\n",
                  (unsigned long)added, (unsigned long)switched);
    check(SUCCEEDED(added) && SUCCEEDED(switched) && word != std::wstring::npos &&
              bold != std::wstring::npos && text.compare(bold, 3, L"\\b0") != 0,
          "a typed word of the table is arranged (bold)");
    on.boolVal = VARIANT_FALSE;
    dispatch->Invoke(id_of(dispatch, L"ArrangeWords"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_PROPERTYPUT, &set, nullptr, nullptr, nullptr);
  }

  // A document with formatting for the screenshot, drawn from the engine's layout.
  {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(
        L"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
        L"{\\colortbl;\\red192\\green0\\blue0;\\red0\\green96\\blue160;}"
        L"\\f0\\fs20 Hosted by the system's ATL host window: \\b bold\\b0 , \\i italic\\i0 , "
        L"\\ul underlined\\ul0 , \\cf1 red\\cf0  and \\cf2\\fs28 larger\\cf0\\fs20  text.\\par "
        L"\\f1 Typed: Hello from the ATL host, typed\\f0\\par "
        L"\\pard Lines wrap at the width of the control's window as it is resized by its host."
        L" Lines wrap at the width of the control's window as it is resized by its host.\\par }");
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&v, &put, 1, 1};
    dispatch->Invoke(id_of(dispatch, L"TextRTF"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    VariantClear(&v);
  }

  // The hosting surface's ToolTipText shows as the system's tooltip over the view.
  {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"Type here");
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&v, &put, 1, 1};
    dispatch->Invoke(id_of(dispatch, L"ToolTipText"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    VariantClear(&v);
    pump(200);
    static bool found = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM) -> BOOL {
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 64);
          found = found || _wcsicmp(cls, L"tooltips_class32") == 0;
          return TRUE;
        },
        0);
    check(found, "ToolTipText has a tooltip over the view");
  }

  // Resizing the host resizes the control's window.
  MoveWindow(host, 10, 10, 460, 300, TRUE);
  pump(300);
  RECT r{};
  if (box) GetWindowRect(box, &r);
  check(box && r.right - r.left == 460 && r.bottom - r.top == 300,
        "the control follows its host's size");
  check(save_bmp(top, screenshot, Area::Client), "screenshot saved");

  // The font dialog and the about box are real windows of the thread.
  for (const wchar_t* method : {L"ShowSetFont", L"ShowAboutBox"}) {
    answered_caption.clear();
    form_screenshot = std::wstring(screenshot) + L"." + method + L".bmp";
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, answer_form);
    call(dispatch, method);
    KillTimer(nullptr, timer);
    std::printf("  %ls showed \"%ls\"\n", method, answered_caption.c_str());
    check(!answered_caption.empty(), method[4] == L'S' ? "the font dialog opened as a window"
                                                       : "the about box opened as a window");
  }

  // Drawn by the container on a device context of its own: the document's text is dark
  // on the light window colour.
  {
    IViewObject2* view = nullptr;
    control->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&view));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 60);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECTL bounds{0, 0, 200, 60};
    const bool drawn = view && SUCCEEDED(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr,
                                                    memory, &bounds, nullptr, nullptr, 0));
    int dark = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        const COLORREF c = GetPixel(memory, x, y);
        dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
      }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (view) view->Release();
    check(drawn && dark > 50, "IViewObject2::Draw draws the document on the container's DC");
    IOleObject* object = nullptr;
    DWORD status = 0;
    control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    check(object && SUCCEEDED(object->GetMiscStatus(DVASPECT_CONTENT, &status)) &&
              (status & OLEMISC_SETCLIENTSITEFIRST) && (status & OLEMISC_ACTIVATEWHENVISIBLE),
          "MiscStatus: client site first, active when visible");
    if (object) object->Release();
    IOleControl* ole_control = nullptr;
    CONTROLINFO info{};
    info.cb = sizeof(info);
    control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&ole_control));
    check(ole_control && SUCCEEDED(ole_control->GetControlInfo(&info)) &&
              (info.dwFlags & CTRLINFO_EATS_RETURN) && info.cAccel == 0,
          "IOleControl: the box takes Enter, no mnemonics");
    if (ole_control) ole_control->Release();
  }

  // The open dialog is the system's common file dialog; cancelled, it changes nothing.
  {
    answered_caption.clear();
    answered_class = L"#32770";
    form_screenshot = std::wstring(screenshot) + L".ShowOpenFile.bmp";
    const std::wstring before = get_text(dispatch);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;  // FileType: plain text
    args[0].lVal = 1;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(L"Text (*.txt)|*.txt");
    DISPPARAMS params{args, nullptr, 2, 0};
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, answer_form);
    dispatch->Invoke(id_of(dispatch, L"ShowOpenFile"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    KillTimer(nullptr, timer);
    VariantClear(&args[1]);
    answered_class = L"ScrivoraForm";
    std::printf("  ShowOpenFile showed \"%ls\"\n", answered_caption.c_str());
    check(!answered_caption.empty() && get_text(dispatch) == before,
          "the open dialog is the system's file dialog; cancelled, it loads nothing");
  }

  // PrintSelection draws the selection on the device context the host gives, a real one.
  {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 80);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 300, 80};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    put_text(dispatch, L"Printed on the host's DC");
    VARIANT sel;
    VariantInit(&sel);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS set{&sel, &put, 1, 1};
    sel.vt = VT_I4;
    sel.lVal = 0;
    dispatch->Invoke(id_of(dispatch, L"SelStart"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_PROPERTYPUT, &set, nullptr, nullptr, nullptr);
    sel.lVal = 7;
    dispatch->Invoke(id_of(dispatch, L"SelLength"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_PROPERTYPUT, &set, nullptr, nullptr, nullptr);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BOOL;  // StartDoc False: the host runs the job
    args[0].boolVal = VARIANT_FALSE;
    args[1].vt = VT_I4;  // handles of the system are 32-bit values
    args[1].lVal = LONG(reinterpret_cast<INT_PTR>(memory));
    DISPPARAMS params{args, nullptr, 2, 0};
    dispatch->Invoke(id_of(dispatch, L"PrintSelection"), IID_NULL, LOCALE_USER_DEFAULT,
                     DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    int dark = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x) {
        const COLORREF c = GetPixel(memory, x, y);
        dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
      }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    check(dark > 30, "PrintSelection draws on the host's device context");
    put_text(dispatch, L"Hello from the ATL host, typed");
  }

  // The state goes into a stream and comes back, the font (an object in the bag) too.
  auto font_name = [&](const wchar_t* set_to) {
    VARIANT font;
    VariantInit(&font);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    dispatch->Invoke(id_of(dispatch, L"Font"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                     &none, &font, nullptr, nullptr);
    std::wstring name;
    if (font.vt == VT_DISPATCH && font.pdispVal) {
      VARIANT v;
      VariantInit(&v);
      if (set_to) {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(set_to);
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{&v, &put, 1, 1};
        font.pdispVal->Invoke(DISPID_FONT_NAME, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                              &params, nullptr, nullptr, nullptr);
        VariantClear(&v);
      }
      font.pdispVal->Invoke(DISPID_FONT_NAME, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                            &none, &v, nullptr, nullptr);
      if (v.vt == VT_BSTR && v.bstrVal) name = v.bstrVal;
      VariantClear(&v);
    }
    VariantClear(&font);
    return name;
  };
  font_name(L"Courier New");
  IPersistStreamInit* persist = nullptr;
  control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  const std::wstring kept = get_text(dispatch);
  const bool saved = persist && stream && SUCCEEDED(persist->Save(stream, TRUE));
  check(saved, "IPersistStreamInit::Save");
  const bool clean_after_save = saved && persist->IsDirty() == S_FALSE;
  put_text(dispatch, L"something else");
  check(clean_after_save && persist->IsDirty() == S_OK,
        "IsDirty: clean after a save, dirty after a change");
  font_name(L"Arial");
  LARGE_INTEGER zero{};
  if (stream) stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  check(saved && SUCCEEDED(persist->Load(stream)) && get_text(dispatch) == kept,
        "IPersistStreamInit round-trips the text");
  const std::wstring font_after = font_name(nullptr);
  std::printf("  the font after loading is \"%ls\"\n", font_after.c_str());
  check(font_after == L"Courier New", "IPersistStreamInit round-trips the font object");
  if (stream) stream->Release();

  // A stream cut short or of another kind is refused with an error, and the document
  // stays as it was.
  const std::wstring before = get_text(dispatch);
  struct Damaged {
    const char* bytes;
    ULONG size;
  };
  const Damaged damaged[] = {
      {"SCRV", 4},                                       // cut in the header
      {"SCRV\x01\0\0\0\x05\0\0\0\x04\0\0\0T\0e\0", 20},  // cut in a name
      {"SCRV\x01\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 16},  // a name longer than any
      {"not a state", 11},                               // another kind of stream
  };
  bool all_refused = persist != nullptr;
  for (const Damaged& d : damaged) {
    IStream* bad = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &bad);
    ULONG written = 0;
    bad->Write(d.bytes, d.size, &written);
    bad->Seek(zero, STREAM_SEEK_SET, nullptr);
    all_refused = all_refused && FAILED(persist->Load(bad));
    bad->Release();
  }
  check(all_refused && get_text(dispatch) == before,
        "IPersistStreamInit::Load refuses damaged streams and keeps the document");
  if (persist) persist->Release();

  if (point) {
    point->Unadvise(cookie);
    point->Release();
  }
  if (points) points->Release();
  if (class_info) class_info->Release();
  dispatch->Release();
  control->Release();
  std::fprintf(stderr, "---- the host's teardown ----\n");
  std::fflush(stderr);
  DestroyWindow(top);
  OleUninitialize();
  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
