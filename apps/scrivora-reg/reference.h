// The reference of a type library as Markdown: every coclass, every interface with each
// property (type, access, DISPID, category, parameters, help string), method and event,
// and every enumeration. docs/reference.md is this text of kelvane.ocx's type library.
#pragma once

#include <string>

#include "platform/ole/typelib.h"

namespace scrivora_reg {

std::string reference_markdown(const ole::LibraryModel& lib);

}  // namespace scrivora_reg
