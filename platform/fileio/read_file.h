// Reading a whole document file. Only a regular file is read: a folder, a device or a pipe
// is refused before a byte is read (a device such as /dev/zero never ends, a pipe may
// never deliver). A file that grows or shrinks while it is read is read to its end.
#pragma once

#include <filesystem>
#include <string>

namespace fileio {

// Throws std::system_error with the errno value of the failure: ENOENT, EACCES, EISDIR
// (a folder), ENODEV (not a regular file), EIO (a failed read).
std::string read_regular_file(const std::filesystem::path& path);

}  // namespace fileio
