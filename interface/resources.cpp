// Collects the library file's resources from their sources.
#include "interface/resources.h"

#include "interface/surface.h"
#include "interface/toolbox_bitmap.h"
#include "interface/version_block.h"

namespace kelvane {

std::vector<ole::Resource> library_resources() {
  return {
      {"TYPELIB", 1, ole::serialize(kelvane_library())},
      {"VERSION", 1, scrivora_version().encode()},
      {"BITMAP", ToolboxBitmapId, toolbox_bitmap()},
  };
}

}  // namespace kelvane
