// Reading a whole document file with the POSIX calls.
#include "platform/fileio/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace fileio {

namespace {

[[noreturn]] void fail(int error) {
  throw std::system_error(error, std::generic_category());
}

}  // namespace

std::string read_regular_file(const std::filesystem::path& path, BufferAdvice advise) {
  // Non-blocking, so that opening a pipe with no writer returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail(errno);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
  // The size the file says it has is read into a buffer of exactly that size, then a small
  // read finds the end; a file that has grown since is read on, the buffer growing as a
  // string does. (Reading into a buffer twice the file's size would hold twice its bytes
  // while the document is built.)
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  std::string bytes;
  bytes.reserve(size);
  if (advise) advise(bytes.data(), bytes.capacity());
  bytes.resize(size);
  std::size_t have = 0;
  bool more = true;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(EIO);
    if (got == 0) {
      more = false;  // the file has shrunk
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  if (more) {
    char probe[4096];
    for (;;) {
      const ssize_t got = ::read(fd, probe, sizeof probe);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(EIO);
      if (got == 0) break;
      bytes.append(probe, static_cast<std::size_t>(got));
    }
  }
  return bytes;
}

}  // namespace fileio
