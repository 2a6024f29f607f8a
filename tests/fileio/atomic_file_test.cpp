// The safe file writer against real files in a temporary folder.
#include "platform/fileio/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/fileio/atomic_file_testing.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using scrivora::testing::put_file;
using scrivora::testing::read_file;

// Saves through fileio::write_atomically onto real files in a folder made afresh for each test,
// then checks the bytes, permission bits, links and number of folder entries left behind. Failures
// are armed through fileio::testing before the call, and the fixture's TearDown resets them. The
// table tests put the old file back, reset, arm one failure and only then save, so rows do not
// affect each other. Effects on the whole process, such as signals and size limits, are tried in a
// forked child instead.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and dir_ can
    // only be set from it after the call.
    char pattern[] = "/tmp/fileio-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fileio::testing::reset();
    // Write permission comes back first because one test takes it away, and an unprivileged
    // process cannot delete entries from a folder it may not write to.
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
  // The mask belongs to the whole process, so it is pinned for the save and restored straight
  // after. With 022 the usual 0666 for a new file becomes 0644, whatever mask the test run was
  // started with.
  mode_t mask = ::umask(022);
  // The explicit length of 5 carries the embedded NUL along; built from the bare literal, the
  // string would end after "a".
  fileio::write_atomically(dir_ / "new.txt", std::string("a\0b\r\n", 5));
  ::umask(mask);
  EXPECT_EQ(read_file(dir_ / "new.txt"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(mode_of(dir_ / "new.txt"), 0644u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, LongerOldFileIsFullyReplacedAndItsModeKept) {
  const fs::path target = dir_ / "doc.rtf";
  // The old file is far longer than the 5 new bytes, so a save that overwrote without truncating
  // would leave a tail of x characters.
  put_file(target, std::string(10000, 'x'));
  // 0640 differs from the 0644 a new file gets under a 022 mask, so a kept mode can be told from a
  // default one.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  fileio::write_atomically(target, "short");
  EXPECT_EQ(read_file(target), "short");
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST_F(AtomicFile, OwnerIsKeptWhenThisProcessMayKeepIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process can keep another owner";
  const fs::path target = dir_ / "theirs.txt";
  put_file(target, "old");
  // The ids only have to differ from root's 0: a replacement created by this process would belong
  // to root unless the save set the old owner again.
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
  // Both link targets are relative and resolve against the folder of the link, not the working
  // directory. The chain is link, hop, real/file.txt, so a save that followed just one step would
  // replace hop with a plain file.
  fs::create_symlink("real/file.txt", dir_ / "hop");
  fs::create_symlink("hop", dir_ / "link");
  fileio::write_atomically(dir_ / "link", "new");
  // is_symlink looks at the name itself without following it, so it turns false if the save
  // renamed a file over the link.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "hop"));
  EXPECT_EQ(read_file(dir_ / "real" / "file.txt"), "new");
}

TEST_F(AtomicFile, DanglingLinkCreatesItsTarget) {
  // The link exists but its target does not, so the target's path has to come from reading the
  // link; resolving an existing file would fail here.
  fs::create_symlink("missing.txt", dir_ / "link");
  fileio::write_atomically(dir_ / "link", "made");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read_file(dir_ / "missing.txt"), "made");
}

TEST_F(AtomicFile, EachFailureLeavesTheOldFileAndNoTemporary) {
  using fileio::testing::Step;
  struct Row {
    const char* name;
    // A plain function pointer is enough because none of these lambdas captures anything.
    void (*arm)();
    int error;
  };
  // The disk-full rows pass no error code, yet expect ENOSPC. A budget of 3 stops the 40 new bytes
  // partway, while 0 refuses the very first one.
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
    // Clears what the previous row armed; otherwise its failure could strike first and report the
    // wrong error for this row.
    fileio::testing::reset();
    row.arm();
    try {
      fileio::write_atomically(target, "new contents that are longer than before");
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), row.error);
    }
    EXPECT_EQ(read_file(target), old_bytes);
    // The target alone may remain, which shows that the temporary file is removed whichever step
    // failed.
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(AtomicFile, FolderFlushFailureIsReportedAfterTheReplacement) {
  put_file(dir_ / "f.txt", "old");
  // This step follows the rename, so the caller gets an error although the target already holds
  // the new bytes. An exception from the save therefore does not prove that the old contents are
  // still there.
  fileio::testing::fail_at(fileio::testing::Step::SyncFolder, EIO);
  EXPECT_THROW(fileio::write_atomically(dir_ / "f.txt", "new"), std::system_error);
  EXPECT_EQ(read_file(dir_ / "f.txt"), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, ReadOnlyFolderFailsWithoutTouchingTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  put_file(dir_ / "f.txt", "old");
  // Without write permission the folder can still be listed and entered, but no entry can be
  // created in it, which is what a temporary file beside the target needs.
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
  // Opening a pipe for writing normally blocks until a reader appears, so a save that did not
  // refuse it beforehand could hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* name;
    fs::path target;
    int error;
  };
  std::vector<Row> rows = {{"folder", dir_ / "folder", EISDIR}, {"pipe", fifo, EINVAL}};
  // Root may write to a file whatever its mode, so this row only means something for other users.
  // A rename needs permission on the folder alone and would succeed here; EACCES shows that the
  // mode of the file itself is respected.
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

// A save used to rename a new file over a target with other hard links, so they kept the
// old contents.
TEST_F(AtomicFile, HardLinkedTargetIsRewrittenInPlaceForEveryLink) {
  const fs::path target = dir_ / "doc.txt";
  const fs::path other = dir_ / "other-name.txt";
  // The sizes are longer than, shorter than and empty against the 32 old bytes, so the file has to
  // grow, shrink and be emptied in place.
  for (const std::string& bytes : {std::string(5000, 'n'), std::string("short"), std::string()}) {
    SCOPED_TRACE(bytes.size());
    put_file(target, "the old contents, of some length");
    // create_hard_link fails if the name exists, so the link from the previous round goes first;
    // removing a missing name is no error in the first round.
    fs::remove(other);
    fs::create_hard_link(target, other);
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    fileio::write_atomically(target, bytes);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // A rename would give target a new inode and leave the other name on the old one, so an equal
    // inode number proves the rewrite in place.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(mode_of(target), 0604u);
    EXPECT_EQ(read_file(target), bytes);
    EXPECT_EQ(read_file(other), bytes);
    EXPECT_EQ(entries(), 2u) << "no temporary file left";
  }
}

TEST_F(AtomicFile, HardLinkedTargetThroughASymbolicLink) {
  put_file(dir_ / "real.txt", "old");
  fs::create_hard_link(dir_ / "real.txt", dir_ / "second.txt");
  // The save must resolve the link before it looks for further names: it is real.txt, not the
  // link, that shares its file with second.txt.
  fs::create_symlink("real.txt", dir_ / "link");
  fileio::write_atomically(dir_ / "link", "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read_file(dir_ / "second.txt"), "new");
}

// Each failure of an in-place rewrite leaves the old contents under every name and no
// temporary file; only when undoing a damaged rewrite fails too is the backup kept.
TEST_F(AtomicFile, InPlaceRewriteFailuresKeepTheOldContents) {
  using fileio::testing::Step;
  const std::string old_bytes = "old contents\r\nsecond line";
  const std::string new_bytes = "new contents that are longer than the old ones were";
  struct Row {
    const char* name;
    // std::function is needed here because two rows capture the strings to work out their byte
    // budgets.
    std::function<void()> arm;
    int error;
  };
  // The byte budget runs across all files of one save. With 51 new and 25 old bytes, a budget of
  // 54 covers the new contents and stops 3 bytes into the backup. A budget of 106 covers both
  // copies (76) and stops 30 bytes into the rewrite, when all 25 old bytes are already overwritten
  // and only the backup can bring them back.
  const Row rows[] = {
      {"temporary", [] { fileio::testing::fail_at(Step::Open, EMFILE); }, EMFILE},
      {"disk full in the new contents", [] { fileio::testing::fail_after_bytes(4); }, ENOSPC},
      {"fsync of the new contents", [] { fileio::testing::fail_at(Step::Fsync, EIO); }, EIO},
      {"backup", [] { fileio::testing::fail_at(Step::Backup, EIO); }, EIO},
      {"disk full in the backup", [&] { fileio::testing::fail_after_bytes(new_bytes.size() + 3); },
       ENOSPC},
      {"disk full in the rewrite",
       [&] { fileio::testing::fail_after_bytes(new_bytes.size() + old_bytes.size() + 30); },
       ENOSPC},
      {"rewrite", [] { fileio::testing::fail_at(Step::Rewrite, EIO); }, EIO},
  };
  const fs::path target = dir_ / "keep.txt";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(dir_ / "link.txt");
    put_file(target, old_bytes);
    fs::create_hard_link(target, dir_ / "link.txt");
    fileio::testing::reset();
    row.arm();
    try {
      fileio::write_atomically(target, new_bytes);
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), row.error);
    }
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(read_file(dir_ / "link.txt"), old_bytes);
    // The two names of the one file are all that may remain; a third entry would be a leftover
    // temporary or backup.
    EXPECT_EQ(entries(), 2u);
  }
}

TEST_F(AtomicFile, FailedRestoreKeepsTheBackupAndNamesIt) {
  const std::string old_bytes = "the only copy of the old contents";
  put_file(dir_ / "doc.txt", old_bytes);
  fs::create_hard_link(dir_ / "doc.txt", dir_ / "link.txt");
  fileio::testing::fail_at(fileio::testing::Step::Rewrite, EIO);
  // Both failures stay armed together: the first damages the rewrite and the second stops the old
  // contents from being put back.
  fileio::testing::fail_at(fileio::testing::Step::Restore, EIO);
  std::string message;
  try {
    fileio::write_atomically(dir_ / "doc.txt", "new contents, half written");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EIO);
    message = error.what();
  }
  std::vector<fs::path> backups;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename() != "doc.txt" && entry.path().filename() != "link.txt")
      backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_file(backups[0]), old_bytes);
  // Once the restore has failed, the backup holds the only copy of the old contents, so the
  // message has to carry its full path for the user to find it.
  EXPECT_NE(message.find(backups[0].string()), std::string::npos) << message;
}

// A save past the process's file-size limit used to kill the host with SIGXFSZ and leave
// its temporary file. It runs in a child process with a small limit; the child reports
// back through its exit status.
TEST_F(AtomicFile, FileSizeLimitFailsTheSaveWithoutKillingTheProcess) {
  struct Row {
    const char* name;
    bool linked;        // the in-place rewrite rather than the rename
    bool host_pending;  // the host has SIGXFSZ blocked and one pending already
  };
  const Row rows[] = {
      {"new file by rename", false, false},
      {"rewrite in place", true, false},
      {"host's pending signal is left to it", false, true},
  };
  const std::string old_bytes = "old contents";
  // Four times the 16 KiB limit set in the child, so the write is sure to cross it.
  const std::string big(64 * 1024, 'x');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path target = dir_ / "doc.txt";
    fs::remove(dir_ / "link.txt");
    put_file(target, old_bytes);
    if (row.linked) fs::create_hard_link(target, dir_ / "link.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning from here would run the fixture's TearDown on
    // the shared folder and carry on with the remaining tests in a second process.
    if (child == 0) {
      // 1: no error, 2: another error, 3: the mask changed, 4: the pending signal is wrong.
      const rlimit limit{16 * 1024, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_DFL);
      sigset_t host_mask;
      sigemptyset(&host_mask);
      // Blocked before it is raised, the signal stays pending instead of ending the child. The
      // save must neither deliver it nor use it up while dealing with a signal of its own.
      if (row.host_pending) {
        sigaddset(&host_mask, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &host_mask, nullptr);
        ::raise(SIGXFSZ);
      }
      int code = 1;
      try {
        fileio::write_atomically(target, big);
      } catch (const std::system_error& error) {
        // A write past the limit reports EFBIG when SIGXFSZ does not end the process, so this is
        // the error the caller should see.
        code = error.code().value() == EFBIG ? 0 : 2;
      }
      sigset_t mask, pending;
      ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      ::sigpending(&pending);
      // Both checks run only while code is 0, so the exit status names the first problem found.
      if (code == 0 && sigismember(&mask, SIGXFSZ) != sigismember(&host_mask, SIGXFSZ)) code = 3;
      if (code == 0 && sigismember(&pending, SIGXFSZ) != (row.host_pending ? 1 : 0)) code = 4;
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this has to hold before WEXITSTATUS is
    // read.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(entries(), row.linked ? 2u : 1u) << "no temporary file left";
  }
}

// A name with a NUL in it used to be cut there, so the save replaced another file.
TEST_F(AtomicFile, NameWithANulIsRefusedAndNothingIsWritten) {
  put_file(dir_ / "settings.cfg", "keep");
  // The length of 17 is 12 for settings.cfg, 1 for the NUL and 4 for .txt. Cut at the NUL, the
  // path would name the existing settings.cfg.
  const fs::path name = dir_ / std::string("settings.cfg\0.txt", 17);
  try {
    fileio::write_atomically(name, "overwritten");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EINVAL);
  }
  EXPECT_EQ(read_file(dir_ / "settings.cfg"), "keep");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
