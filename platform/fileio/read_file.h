// Reading a whole document file. Only a regular file is read: a folder, a device or a pipe
// is refused before a byte is read (a device such as /dev/zero never ends, a pipe may
// never deliver). A file that grows or shrinks while it is read is read to its end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace fileio {

// Called once with the buffer the file is read into, before a byte is read into it (a
// caller that keeps the bytes for long may ask for larger pages under it).
using BufferAdvice = void (*)(const void* data, std::size_t bytes) noexcept;

// Throws std::system_error with the errno value of the failure: ENOENT, EACCES, EISDIR
// (a folder), ENODEV (not a regular file), EIO (a failed read).
std::string read_regular_file(const std::filesystem::path& path, BufferAdvice advise = nullptr);

}  // namespace fileio
