// Whether a file name reaches the file system whole. The system's calls take a name up to
// its first NUL, so a name that holds one would open, or replace, another file than the
// one it spells ("settings.cfg\0.txt" is "settings.cfg" to them). Every place where a name
// becomes a path for the system checks it here, and refuses it without touching any file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fileio {

inline bool names_a_file_whole(std::string_view name) noexcept {
  return name.find('\0') == std::string_view::npos;
}
// The same for a path in the system's own form (UTF-16 on Windows).
inline bool path_is_whole(const std::filesystem::path& path) noexcept {
  return path.native().find(std::filesystem::path::value_type(0)) ==
         std::filesystem::path::string_type::npos;
}

// The path of a file name in UTF-8 (our file names: ole::file_system_name), read as UTF-8
// on every system; a plain std::string would be read in the Windows code page there.
inline std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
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

// The same for a path, shown in UTF-8.
inline std::string shown_path(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return shown_name(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace fileio
