// The values of eFileType that the file methods act on; any other value is accepted too
// (handed to the box on load, ignored on save).
#pragma once

#include "platform/ole/abi.h"

namespace scrivora {

inline constexpr ole::LONG RichTextFormat = 0;
inline constexpr ole::LONG TextFormat = 1;

}  // namespace scrivora
