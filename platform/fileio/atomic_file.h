// Writing a file so that a failure never loses the old one: the bytes go to a temporary
// file in the same folder, which is flushed and renamed over the target. The target's
// permissions are kept and a symbolic link is followed to the file it names (the link
// stays a link). A target with other hard links is rewritten in place instead, after its
// new and its old contents are safe in temporary files, so that every link shows the new
// contents. On any failure the old file is left byte for byte and no temporary file
// remains. A save past the process's file-size limit fails with EFBIG; the host neither
// dies of SIGXFSZ nor finds its signal handling changed (file_size_limit.h). A name
// holding a NUL byte is refused with EINVAL before any file is touched.
#pragma once

#include <filesystem>
#include <string_view>

namespace fileio {

// Throws std::system_error (with the errno of the step that failed) on failure.
void write_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace fileio
