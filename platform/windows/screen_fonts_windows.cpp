// The screen's font families, from the system's font enumeration.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/windows/win32.h"

namespace ui {
namespace {

int CALLBACK add_family(const LOGFONTW* font, const TEXTMETRICW*, ::DWORD, LPARAM list) {
  auto* families = reinterpret_cast<std::vector<std::u16string>*>(list);
  // Vertical variants of East Asian families ("@Name") are not families of their own.
  if (font->lfFaceName[0] != L'@' && font->lfFaceName[0] != L'\0')
    families->emplace_back(win32::narrow16(font->lfFaceName, wcslen(font->lfFaceName)));
  return 1;
}

}  // namespace

std::vector<std::u16string> screen_fonts() {
  std::vector<std::u16string> families;
  HDC screen = GetDC(nullptr);
  if (!screen) return families;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(screen, &wanted, add_family, reinterpret_cast<LPARAM>(&families), 0);
  ReleaseDC(nullptr, screen);
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

}  // namespace ui
