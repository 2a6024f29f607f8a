// OpenClipboard with no owner window: the data is rendered at once, so nothing is left
// for the box to answer later.
// The system's headers (and their macros) come after every other header of the project.
// clang-format off
#include <cstring>
#include <string>
#include "platform/win32ui/win32_clipboard.h"
#include "platform/win32ui/windows_api.h"
// clang-format on

namespace win32ui {
namespace {

constexpr wchar_t RtfFormatName[] = L"Rich Text Format";
constexpr int OpenAttempts = 10;  // another program may hold the clipboard for a moment

UINT rtf_format() {
  static const UINT format = RegisterClipboardFormatW(RtfFormatName);
  return format;
}

bool open_clipboard() {
  for (int i = 0; i < OpenAttempts; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(10);
  }
  return false;
}

HGLOBAL global_copy(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  if (void* p = GlobalLock(memory)) {
    std::memcpy(p, data, size);
    GlobalUnlock(memory);
    return memory;
  }
  GlobalFree(memory);
  return nullptr;
}

void put(UINT format, HGLOBAL memory) {
  if (memory && !SetClipboardData(format, memory)) GlobalFree(memory);
}

}  // namespace

void Win32Clipboard::set_content(ui::ClipboardContent content) {
  if (!open_clipboard()) return;
  EmptyClipboard();
  if (content.text) {
    std::u16string text = *content.text;
    text.push_back(u'\0');
    put(CF_UNICODETEXT, global_copy(text.data(), text.size() * sizeof(char16_t)));
  }
  if (content.rtf) {
    std::string rtf = *content.rtf;
    rtf.push_back('\0');
    put(rtf_format(), global_copy(rtf.data(), rtf.size()));
  }
  if (content.files && !content.files->empty()) {
    // DROPFILES followed by the NUL-separated wide paths and a final NUL.
    std::u16string paths;
    for (const std::u16string& f : *content.files) {
      paths += f;
      paths.push_back(u'\0');
    }
    paths.push_back(u'\0');
    std::string block(sizeof(DROPFILES) + paths.size() * sizeof(char16_t), '\0');
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, paths.data(), paths.size() * sizeof(char16_t));
    put(CF_HDROP, global_copy(block.data(), block.size()));
  }
  CloseClipboard();
}

ui::ClipboardContent Win32Clipboard::content() const {
  ui::ClipboardContent out;
  if (!open_clipboard()) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      const std::size_t limit = GlobalSize(h) / sizeof(char16_t);
      std::size_t n = 0;
      while (n < limit && p[n] != u'\0') ++n;
      out.text = std::u16string(p, n);
      GlobalUnlock(h);
    }
  }
  if (HANDLE h = GetClipboardData(rtf_format())) {
    if (const auto* p = static_cast<const char*>(GlobalLock(h))) {
      const std::size_t limit = GlobalSize(h);
      out.rtf = std::string(p, strnlen(p, limit));
      GlobalUnlock(h);
    }
  }
  if (HANDLE h = GetClipboardData(CF_HDROP)) {
    auto drop = static_cast<HDROP>(h);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::u16string> files;
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(length);
      files.emplace_back(path.begin(), path.end());
    }
    if (!files.empty()) out.files = std::move(files);
  }
  CloseClipboard();
  return out;
}

}  // namespace win32ui
