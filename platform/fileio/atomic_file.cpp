// The safe file writer: temporary file beside the target, full write, flush, rename over the
// target, flush of the folder. Any failure before the rename leaves the old file untouched.
#include "platform/fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/fileio/atomic_file_testing.h"

namespace fileio {
namespace {

struct FaultPlan {
  std::optional<std::size_t> bytes_left;
  std::optional<testing::Step> step;
  int error = EIO;
};

thread_local FaultPlan fault_plan;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Returns the errno the step should fail with, or 0.
int injected(testing::Step step) {
  return fault_plan.step == step ? fault_plan.error : 0;
}

// Follows a chain of symbolic links to the path that is finally written; a dangling link
// yields the path it names, so the write creates that file and the link stays valid.
std::filesystem::path final_target(const std::filesystem::path& target) {
  std::filesystem::path path = target;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::array<char, 4096> buffer{};
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) fail(errno, "readlink " + path.string());
    if (static_cast<std::size_t>(length) == buffer.size())
      fail(ENAMETOOLONG, "readlink " + path.string());
    std::filesystem::path next(std::string(buffer.data(), static_cast<std::size_t>(length)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  fail(ELOOP, "too many symbolic links: " + target.string());
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  int close() {
    int result = 0;
    if (fd_ >= 0) result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Creates the temporary file with O_EXCL under a random name; mode 0666 so that the umask
// decides the permissions of a file that did not exist before.
int create_temporary(const std::filesystem::path& folder, const std::string& base,
                     std::string& name) {
  if (int error = injected(testing::Step::Open))
    fail(error, "create temporary file in " + folder.string());
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(Letters) - 2);
  // Leaves room for the prefix and suffix within the 255-byte name limit.
  std::string stem = base.substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(8, 'x');
    for (char& c : suffix) c = Letters[pick(random)];
    name = (folder / ("." + stem + "." + suffix + ".tmp")).string();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) fail(errno, "create temporary file in " + folder.string());
  }
  fail(EEXIST, "create temporary file in " + folder.string());
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size();
    if (int error = injected(testing::Step::Write)) fail(error, "write");
    if (fault_plan.bytes_left) {
      if (*fault_plan.bytes_left == 0) fail(ENOSPC, "write");
      chunk = std::min(chunk, *fault_plan.bytes_left);
    }
    ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write");
    }
    if (fault_plan.bytes_left) *fault_plan.bytes_left -= static_cast<std::size_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void sync_folder(const std::filesystem::path& folder) {
  if (int error = injected(testing::Step::SyncFolder))
    fail(error, "flush folder " + folder.string());
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, "open folder " + folder.string());
  // Some file systems cannot flush a folder; the rename is then as durable as they allow.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
    fail(errno, "flush folder " + folder.string());
}

}  // namespace

void write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path path = final_target(target);
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";

  struct stat old_info {};
  const bool existed = ::stat(path.c_str(), &old_info) == 0;
  if (existed) {
    // Renaming over a device, a pipe or a folder would replace the thing itself, not
    // write to it; and a file we may not write keeps its contents, as an open would.
    if (S_ISDIR(old_info.st_mode)) fail(EISDIR, path.string());
    if (!S_ISREG(old_info.st_mode)) fail(EINVAL, "not a regular file: " + path.string());
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) fail(errno, path.string());
  }

  std::string temporary;
  FileDescriptor fd(create_temporary(folder, path.filename().string(), temporary));
  try {
    write_all(fd.get(), bytes);
    if (existed) {
      if (int error = injected(testing::Step::Chmod)) fail(error, "chmod");
      // Owner and group first: changing them may clear set-id bits that the mode restores.
      // Only a privileged process may give a file away; anyone else's replacement is
      // theirs, as a file they had created.
      if (::fchown(fd.get(), old_info.st_uid, old_info.st_gid) != 0 && errno != EPERM)
        fail(errno, "chown " + temporary);
      if (::fchmod(fd.get(), old_info.st_mode & 07777) != 0) fail(errno, "chmod " + temporary);
    }
    if (int error = injected(testing::Step::Fsync)) fail(error, "fsync");
    if (::fsync(fd.get()) != 0) fail(errno, "fsync " + temporary);
    if (fd.close() != 0) fail(errno, "close " + temporary);
    if (int error = injected(testing::Step::Rename)) fail(error, "rename");
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno, "rename to " + path.string());
  } catch (...) {
    fd.close();
    ::unlink(temporary.c_str());
    throw;
  }
  // The new contents are in place; a failure here is still reported because the replacement
  // may not survive a crash.
  sync_folder(folder);
}

namespace testing {

void fail_after_bytes(std::size_t bytes) {
  fault_plan.bytes_left = bytes;
}

void fail_at(Step step, int error) {
  fault_plan.step = step;
  fault_plan.error = error;
}

void reset() {
  fault_plan = FaultPlan{};
}

}  // namespace testing
}  // namespace fileio
