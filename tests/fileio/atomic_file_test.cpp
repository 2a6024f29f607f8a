// The safe file writer against real files in a temporary folder.
#include "platform/fileio/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/fileio/atomic_file_testing.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using scrivora::testing::put_file;
using scrivora::testing::read_file;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fileio-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fileio::testing::reset();
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // Every entry of the folder, so a leftover temporary file shows up.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(AtomicFile, NewFileGetsTheUmaskDefaultAndExactBytes) {
  mode_t mask = ::umask(022);
  fileio::write_atomically(dir_ / "new.txt", std::string("a\0b\r\n", 5));
  ::umask(mask);
  EXPECT_EQ(read_file(dir_ / "new.txt"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(mode_of(dir_ / "new.txt"), 0644u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, LongerOldFileIsFullyReplacedAndItsModeKept) {
  const fs::path target = dir_ / "doc.rtf";
  put_file(target, std::string(10000, 'x'));
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  fileio::write_atomically(target, "short");
  EXPECT_EQ(read_file(target), "short");
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST_F(AtomicFile, OwnerIsKeptWhenThisProcessMayKeepIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process can keep another owner";
  const fs::path target = dir_ / "theirs.txt";
  put_file(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  fileio::write_atomically(target, "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(read_file(target), "new");
}

TEST_F(AtomicFile, SymbolicLinkChainIsFollowedAndKept) {
  fs::create_directory(dir_ / "real");
  put_file(dir_ / "real" / "file.txt", "old");
  fs::create_symlink("real/file.txt", dir_ / "hop");
  fs::create_symlink("hop", dir_ / "link");
  fileio::write_atomically(dir_ / "link", "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "hop"));
  EXPECT_EQ(read_file(dir_ / "real" / "file.txt"), "new");
}

TEST_F(AtomicFile, DanglingLinkCreatesItsTarget) {
  fs::create_symlink("missing.txt", dir_ / "link");
  fileio::write_atomically(dir_ / "link", "made");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read_file(dir_ / "missing.txt"), "made");
}

TEST_F(AtomicFile, EachFailureLeavesTheOldFileAndNoTemporary) {
  using fileio::testing::Step;
  struct Row {
    const char* name;
    void (*arm)();
    int error;
  };
  const Row rows[] = {
      {"open", [] { fileio::testing::fail_at(Step::Open, EMFILE); }, EMFILE},
      {"write", [] { fileio::testing::fail_at(Step::Write, EIO); }, EIO},
      {"disk full midway", [] { fileio::testing::fail_after_bytes(3); }, ENOSPC},
      {"disk full at once", [] { fileio::testing::fail_after_bytes(0); }, ENOSPC},
      {"chmod", [] { fileio::testing::fail_at(Step::Chmod, EPERM); }, EPERM},
      {"fsync", [] { fileio::testing::fail_at(Step::Fsync, EIO); }, EIO},
      {"rename", [] { fileio::testing::fail_at(Step::Rename, EXDEV); }, EXDEV},
  };
  const fs::path target = dir_ / "keep.txt";
  const std::string old_bytes = "old contents\r\nsecond line";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    put_file(target, old_bytes);
    fileio::testing::reset();
    row.arm();
    try {
      fileio::write_atomically(target, "new contents that are longer than before");
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), row.error);
    }
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(AtomicFile, FolderFlushFailureIsReportedAfterTheReplacement) {
  put_file(dir_ / "f.txt", "old");
  fileio::testing::fail_at(fileio::testing::Step::SyncFolder, EIO);
  EXPECT_THROW(fileio::write_atomically(dir_ / "f.txt", "new"), std::system_error);
  EXPECT_EQ(read_file(dir_ / "f.txt"), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, ReadOnlyFolderFailsWithoutTouchingTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  put_file(dir_ / "f.txt", "old");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  try {
    fileio::write_atomically(dir_ / "f.txt", "new");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EACCES);
  }
  EXPECT_EQ(read_file(dir_ / "f.txt"), "old");
}

TEST_F(AtomicFile, TargetsThatAreNotWritableFilesAreRefused) {
  fs::create_directory(dir_ / "folder");
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* name;
    fs::path target;
    int error;
  };
  std::vector<Row> rows = {{"folder", dir_ / "folder", EISDIR}, {"pipe", fifo, EINVAL}};
  if (::geteuid() != 0) {
    put_file(dir_ / "read-only.txt", "old");
    ASSERT_EQ(::chmod((dir_ / "read-only.txt").c_str(), 0444), 0);
    rows.push_back({"read-only file", dir_ / "read-only.txt", EACCES});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      fileio::write_atomically(row.target, "new");
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), row.error);
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  if (::geteuid() != 0) {
    EXPECT_EQ(read_file(dir_ / "read-only.txt"), "old");
  }
}

}  // namespace
