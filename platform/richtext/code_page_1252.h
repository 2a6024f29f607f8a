// Windows-1252, decoded without the platform's converters: the code page of most RTF and
// the fallback for one that the platform does not know.
#pragma once

#include <string>
#include <string_view>

namespace richtext {

// Appends `bytes` decoded in Windows-1252 to `out`; its five unassigned bytes become U+FFFD.
void decode_1252(std::string_view bytes, std::u16string& out);

}  // namespace richtext
