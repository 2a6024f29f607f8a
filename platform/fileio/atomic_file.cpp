// The safe file writer. A file with one name: temporary file beside the target, full write,
// flush, rename over the target, flush of the folder; any failure before the rename leaves
// the old file untouched. A file with other hard links is rewritten in place, so that every
// link sees the new contents, after the new contents and a copy of the old ones are safe
// on disk; a failure while rewriting puts the old contents back from that copy.
#include "platform/fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/fileio/atomic_file_testing.h"
#include "platform/fileio/file_name.h"
#include "platform/fileio/file_size_limit.h"

namespace fileio {
namespace {

struct FaultPlan {
  std::optional<std::size_t> bytes_left;
  std::map<testing::Step, int> errors;  // the errno each armed step fails with
};

thread_local FaultPlan fault_plan;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Returns the errno the step should fail with, or 0.
int injected(testing::Step step) {
  const auto armed = fault_plan.errors.find(step);
  return armed == fault_plan.errors.end() ? 0 : armed->second;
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

// Creates a temporary file with O_EXCL under a random name. With mode 0666 the umask
// decides the permissions of a file that did not exist before.
int create_temporary(const std::filesystem::path& folder, const std::string& base,
                     std::string& name, mode_t mode = 0666) {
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
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) fail(errno, "create temporary file in " + folder.string());
  }
  fail(EEXIST, "create temporary file in " + folder.string());
}

// Whether a write takes part in the fault plan: every write does, but the one that puts
// the old contents back after a failed rewrite, which must be able to run after any fault.
enum class Faults { Apply, Ignore };

void write_all(int fd, std::string_view bytes, Faults faults = Faults::Apply) {
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size();
    if (faults == Faults::Apply) {
      if (int error = injected(testing::Step::Write)) fail(error, "write");
      if (fault_plan.bytes_left) {
        if (*fault_plan.bytes_left == 0) fail(ENOSPC, "write");
        chunk = std::min(chunk, *fault_plan.bytes_left);
      }
    }
    ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write");
    }
    if (faults == Faults::Apply && fault_plan.bytes_left)
      *fault_plan.bytes_left -= static_cast<std::size_t>(written);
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

// Replaces a file that has no other name: the new contents are renamed over it.
void replace_by_rename(const std::filesystem::path& path, const std::filesystem::path& folder,
                       const struct stat* old_info, std::string_view bytes) {
  std::string temporary;
  FileDescriptor fd(create_temporary(folder, path.filename().string(), temporary));
  try {
    write_all(fd.get(), bytes);
    if (old_info) {
      if (int error = injected(testing::Step::Chmod)) fail(error, "chmod");
      // Owner and group first: changing them may clear set-id bits that the mode restores.
      // Only a privileged process may give a file away; anyone else's replacement is
      // theirs, as a file they had created.
      if (::fchown(fd.get(), old_info->st_uid, old_info->st_gid) != 0 && errno != EPERM)
        fail(errno, "chown " + temporary);
      if (::fchmod(fd.get(), old_info->st_mode & 07777) != 0) fail(errno, "chmod " + temporary);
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

// Writes `bytes` over the file open as `fd` from its start and cuts it to their length.
void overwrite(int fd, std::string_view bytes, Faults faults) {
  if (::lseek(fd, 0, SEEK_SET) != 0) fail(errno, "seek");
  write_all(fd, bytes, faults);
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) fail(errno, "truncate");
  if (::fsync(fd) != 0) fail(errno, "fsync");
}

// The whole of a file open for reading, from its start.
std::string read_all(int fd) {
  std::string bytes;
  char block[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno, "read");
    if (got == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

// Rewrites a file that has other hard links in place, so that every name keeps showing one
// file. Renaming over it would give this name a new file and leave the others the old one.
// Before the target is touched, the new contents are written to a temporary file and
// flushed (the disk has room for them, and they survive a crash during the rewrite), and
// the old contents are copied to a backup temporary file and flushed. A failed rewrite is
// undone from the backup; only when that fails too is the backup kept, and named in the
// error, because it is then the only copy of the old contents.
void rewrite_in_place(const std::filesystem::path& path, const std::filesystem::path& folder,
                      std::string_view bytes) {
  FileDescriptor target(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (target.get() < 0) fail(errno, path.string());
  const std::string base = path.filename().string();
  std::string staged_name, backup_name;
  // Private until removed: they hold the document, whatever the target's mode is.
  FileDescriptor staged(create_temporary(folder, base, staged_name, 0600));
  try {
    write_all(staged.get(), bytes);
    if (int error = injected(testing::Step::Fsync)) fail(error, "fsync");
    if (::fsync(staged.get()) != 0) fail(errno, "fsync " + staged_name);

    FileDescriptor backup(create_temporary(folder, base, backup_name, 0600));
    try {
      if (int error = injected(testing::Step::Backup)) fail(error, "back up " + path.string());
      const std::string old_bytes = read_all(target.get());
      write_all(backup.get(), old_bytes);
      if (::fsync(backup.get()) != 0) fail(errno, "fsync " + backup_name);
      try {
        if (int error = injected(testing::Step::Rewrite)) {
          // Half of the new contents reach the target before the failure.
          write_all(target.get(), bytes.substr(0, bytes.size() / 2));
          fail(error, "rewrite " + path.string());
        }
        overwrite(target.get(), bytes, Faults::Apply);
      } catch (const std::system_error& rewrite_error) {
        try {
          if (int error = injected(testing::Step::Restore)) fail(error, "restore");
          overwrite(target.get(), old_bytes, Faults::Ignore);
        } catch (const std::system_error&) {
          const std::string kept = std::move(backup_name);
          backup_name.clear();  // kept: it is the only copy of the old contents now
          fail(rewrite_error.code().value(),
               std::string(rewrite_error.what()) + "; the old contents are kept in " + kept);
        }
        throw;
      }
    } catch (...) {
      backup.close();
      if (!backup_name.empty()) ::unlink(backup_name.c_str());
      throw;
    }
    backup.close();
    ::unlink(backup_name.c_str());
  } catch (...) {
    staged.close();
    ::unlink(staged_name.c_str());
    throw;
  }
  staged.close();
  ::unlink(staged_name.c_str());
}

}  // namespace

void write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  // The system's calls end a name at its first NUL: such a name would reach another file.
  if (!names_a_file_whole(target.native())) fail(EINVAL, "bad file name: it holds a NUL byte");
  const FileSizeSignalBlock quiet_file_size_limit;  // see file_size_limit.h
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
  if (existed && old_info.st_nlink > 1)
    rewrite_in_place(path, folder, bytes);
  else
    replace_by_rename(path, folder, existed ? &old_info : nullptr, bytes);
}

namespace testing {

void fail_after_bytes(std::size_t bytes) {
  fault_plan.bytes_left = bytes;
}

void fail_at(Step step, int error) {
  fault_plan.errors[step] = error;
}

void reset() {
  fault_plan = FaultPlan{};
}

}  // namespace testing
}  // namespace fileio
