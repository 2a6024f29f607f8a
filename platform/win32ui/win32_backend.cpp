// The modal pieces as the system's own windows: MessageBoxW, GetOpenFileNameW and
// GetSaveFileNameW with the common dialog's flags, printer device contexts by name.
// The system's headers (and their macros) come after every other header of the project.
// clang-format off
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/ui/backend.h"
#include "platform/ui/forms_backend.h"
#include "platform/win32ui/win32_backend.h"
#include "platform/win32ui/form_window.h"
#include "platform/win32ui/gdi_device_context.h"
// clang-format on

namespace win32ui {
namespace {

constexpr DWORD PathUnits = 32768;  // the longest path the system takes
// The common dialog's flags that mean the same to GetOpenFileNameW and GetSaveFileNameW.
constexpr DWORD PassedFlags =
    OFN_READONLY | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP |
    OFN_NOVALIDATE | OFN_ALLOWMULTISELECT | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST |
    OFN_FILEMUSTEXIST | OFN_CREATEPROMPT | OFN_SHAREAWARE | OFN_NOREADONLYRETURN |
    OFN_NOTESTFILECREATE | OFN_NODEREFERENCELINKS | OFN_LONGNAMES;

std::wstring wide(std::u16string_view s) {
  return std::wstring(s.begin(), s.end());
}

HWND owner_window() {
  HWND active = GetActiveWindow();
  return active ? active : GetForegroundWindow();
}

}  // namespace

std::u16string Win32Backend::filter_list(const std::vector<ui::FileFilter>& filters) {
  std::u16string out;
  for (const ui::FileFilter& f : filters) {
    out += f.description;
    out.push_back(u'\0');
    for (std::size_t i = 0; i < f.patterns.size(); ++i) {
      if (i > 0) out.push_back(u';');
      out += f.patterns[i];
    }
    out.push_back(u'\0');
  }
  out.push_back(u'\0');
  return out;
}

void Win32Backend::message_box(std::u16string_view text) {
  const std::wstring body = wide(text);
  MessageBoxW(owner_window(), body.c_str(), L"", MB_OK | MB_TASKMODAL);
}

std::optional<std::u16string> Win32Backend::file_dialog(const ui::FileDialogRequest& request) {
  const std::u16string filters = filter_list(request.filters);
  std::wstring title = wide(request.title), init_dir = wide(request.init_dir);
  std::wstring buffer(PathUnits, L'\0');
  const std::wstring offered = wide(request.file_name);
  offered.copy(buffer.data(), std::min<std::size_t>(offered.size(), PathUnits - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner_window();
  ofn.lpstrFilter =
      request.filters.empty() ? nullptr : reinterpret_cast<const wchar_t*>(filters.c_str());
  ofn.nFilterIndex = DWORD(request.filter_index > 0 ? request.filter_index : 1);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = PathUnits;
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrInitialDir = init_dir.empty() ? nullptr : init_dir.c_str();
  // One file at a time: the box loads and saves one document.
  ofn.Flags = OFN_EXPLORER | (DWORD(request.flags) & PassedFlags & ~OFN_ALLOWMULTISELECT);
  const BOOL chosen =
      request.kind == ui::FileDialogKind::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
  if (!chosen) return std::nullopt;
  const std::wstring path(buffer.c_str());
  return std::u16string(path.begin(), path.end());
}

std::unique_ptr<ui::DeviceContext> Win32Backend::create_print_context(std::u16string_view target) {
  std::wstring printer = wide(target);
  if (printer.empty()) {
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    printer.assign(size, L'\0');
    if (size == 0 || !GetDefaultPrinterW(printer.data(), &size)) return nullptr;
    printer.resize(wcslen(printer.c_str()));
  }
  HDC dc = CreateDCW(L"WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc) return nullptr;
  return std::make_unique<GdiDeviceContext>(dc, GdiDeviceContext::Ownership::Owned);
}

void Win32Backend::run_modal(ui::Form& form) {
  if (!form.loaded()) return;
  FormWindow window(form, owner_window());
  window.run();
}

void use_windows_for_dialogs() {
  static Win32Backend backend;
  static bool tried = false;
  if (tried) return;
  tried = true;
  // A script of answers is for runs without a person at the screen.
  const char* script = std::getenv("SCRIVORA_UI_SCRIPT");
  if (script && *script) return;
  if (ui::headless_active()) ui::set_backend(&backend);
  ui::set_form_backend(&backend);
}

}  // namespace win32ui
