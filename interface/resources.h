// The resources kelvane.ocx carries, readable from the file without running it: the type
// library (TYPELIB 1), the version block (VERSION 1) and the toolbox bitmap (BITMAP 30000).
#pragma once

#include <vector>

#include "platform/ole/typelib_resource.h"

namespace kelvane {

std::vector<ole::Resource> library_resources();

}  // namespace kelvane
