// Writing a file so that a failure never loses the old one: the bytes go to a temporary
// file in the same folder, which is flushed and renamed over the target. The target's
// permissions are kept and a symbolic link is followed to the file it names; on any
// failure the old file is left byte for byte and no temporary file remains.
#pragma once

#include <filesystem>
#include <string_view>

namespace fileio {

// Throws std::system_error (with the errno of the step that failed) on failure.
void write_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace fileio
