// The type library of a library file printed the way an object browser shows it: the
// library, its coclasses with their interfaces, each interface's properties grouped by
// category and its methods and events with DISPIDs, parameters and help strings, and the
// enumerations with their values.
#pragma once

#include <string>

#include "platform/ole/typelib.h"

namespace scrivora_reg {

std::string list_library(const ole::LibraryModel& lib);

// "Long", "String", or the name a type is declared by ("eFileType", "OLE_COLOR").
std::string type_name(const ole::TypeRef& t);
// The property browser's name of a standard category; "(non-browsable)" for none.
std::string category_name(ole::PROPCAT c);

}  // namespace scrivora_reg
