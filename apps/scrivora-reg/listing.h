// The type library of a library file printed the way an object browser shows it: the
// library, its coclasses with their interfaces, each interface's properties grouped by
// category and its methods and events with DISPIDs, parameters and help strings, and the
// enumerations with their values.
#pragma once

#include <string>

#include "platform/ole/typelib.h"

namespace scrivora_reg {

std::string list_library(const ole::LibraryModel& lib);

}  // namespace scrivora_reg
