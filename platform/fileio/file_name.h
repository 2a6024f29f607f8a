// Whether a file name reaches the file system whole. The system's calls take a name up to
// its first NUL, so a name that holds one would open, or replace, another file than the
// one it spells ("settings.cfg\0.txt" is "settings.cfg" to them). Every place where a name
// becomes a path for the system checks it here, and refuses it without touching any file.
#pragma once

#include <string>
#include <string_view>

namespace fileio {

inline bool names_a_file_whole(std::string_view name) noexcept {
  return name.find('\0') == std::string_view::npos;
}

// The name as an error message shows it: each NUL spelled out as "\0", so that a host that
// prints the message as a C string still shows all of it.
inline std::string shown_name(std::string_view name) {
  std::string shown;
  for (char c : name) {
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
}

}  // namespace fileio
