// The screen's font families, from fontconfig.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ui/ui.h"

namespace ui {

namespace {

// A configuration of our own, released at exit, rather than fontconfig's implicit
// default one, which is never released; toolkits keep their own.
FcConfig* font_config() {
  static std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(),
                                                                      &FcConfigDestroy);
  return config.get();
}

}  // namespace

std::vector<std::u16string> screen_fonts() {
  std::vector<std::u16string> families;
  FcConfig* config = font_config();
  if (!config) return families;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  &FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), &FcObjectSetDestroy);
  if (!pattern || !objects) return families;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontList(config, pattern.get(), objects.get()), &FcFontSetDestroy);
  if (!set) return families;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    // Index 0 is the family's primary name; the others are translations of it.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
      continue;
    std::u16string name = ole::from_utf8(reinterpret_cast<const char*>(family));
    if (!name.empty()) families.push_back(std::move(name));
  }
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

}  // namespace ui
