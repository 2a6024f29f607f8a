// Saves that fail at each step of the file writer (disk full part-way, an I/O error at
// open, write, flush, permissions, rename or the folder's flush) leave the old file byte
// for byte and no temporary file, through the control's SaveFile in both formats, the
// box's own RTF save and the container's form file. So does a save past the process's
// file-size limit, which the host survives; and a save reaches every hard link.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "platform/container/form.h"
#include "platform/container/form_file.h"
#include "platform/fileio/atomic_file_testing.h"
#include "platform/ole/com_error.h"
#include "tests/reliability/hosted_control.h"
#include "tests/reliability/scratch_folder.h"
#include "tests/support/file_bytes.h"

namespace {

using scrivora::testing::read_file;

using namespace ole;
namespace fs = std::filesystem;
namespace faults = fileio::testing;
using reliability::HostedControl;
using reliability::ScratchFolder;

struct Fault {
  const char* name;
  std::function<void()> arm;
  HRESULT box_error;  // what the box's SaveFile raises
  bool replaced;      // the failure comes after the new file is in place
};

const Fault faults_table[] = {
    {"disk full at once", [] { faults::fail_after_bytes(0); }, CTL_E_DISKFULL, false},
    {"disk full part-way", [] { faults::fail_after_bytes(7); }, CTL_E_DISKFULL, false},
    {"open", [] { faults::fail_at(faults::Step::Open); }, CTL_E_PATHFILEACCESSERROR, false},
    {"open, no rights", [] { faults::fail_at(faults::Step::Open, EACCES); }, CTL_E_PERMISSIONDENIED,
     false},
    {"write", [] { faults::fail_at(faults::Step::Write); }, CTL_E_PATHFILEACCESSERROR, false},
    {"write, disk full", [] { faults::fail_at(faults::Step::Write, ENOSPC); }, CTL_E_DISKFULL,
     false},
    // Past the process's file-size limit or the user's quota there is no room, as on a
    // full disk.
    {"write, file too large", [] { faults::fail_at(faults::Step::Write, EFBIG); }, CTL_E_DISKFULL,
     false},
    {"write, quota", [] { faults::fail_at(faults::Step::Write, EDQUOT); }, CTL_E_DISKFULL, false},
    {"fsync", [] { faults::fail_at(faults::Step::Fsync); }, CTL_E_PATHFILEACCESSERROR, false},
    {"chmod", [] { faults::fail_at(faults::Step::Chmod); }, CTL_E_PATHFILEACCESSERROR, false},
    {"rename", [] { faults::fail_at(faults::Step::Rename); }, CTL_E_PATHFILEACCESSERROR, false},
    // The new file is complete and in place; only its durability is in doubt.
    {"folder flush", [] { faults::fail_at(faults::Step::SyncFolder); }, CTL_E_PATHFILEACCESSERROR,
     true},
};

class SaveFaults : public ::testing::Test {
 protected:
  void TearDown() override { faults::reset(); }

  // Runs save against an existing file with each fault armed; the file is either the old
  // one or (for a failure after the rename) the complete new one, and nothing else is left.
  void for_each_fault(const std::function<void(const fs::path&, const Fault&)>& save) {
    for (const auto& fault : faults_table) {
      SCOPED_TRACE(fault.name);
      ScratchFolder dir;
      const fs::path path = dir.path() / "document";
      const std::string old = "the old file, which must survive\n";
      std::ofstream(path, std::ios::binary) << old;
      fault.arm();
      save(path, fault);
      faults::reset();
      if (!fault.replaced) {
        EXPECT_EQ(read_file(path), old);
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
  }
};

TEST_F(SaveFaults, ControlSaveFileLeavesTheOldFile) {
  for (LONG type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "RTF" : "plain text");
    for_each_fault([&](const fs::path& path, const Fault&) {
      HostedControl control;
      ASSERT_EQ(control.put(u"Text", Variant::from_string(u"new text\r\nof the document")), S_OK);
      EXPECT_EQ(control.call(u"SaveFile",
                             {Variant::from_string(path.u16string()), Variant::from_i4(type)}),
                S_OK);
    });
  }
}

TEST_F(SaveFaults, BoxSaveReportsTheFailure) {
  for_each_fault([&](const fs::path& path, const Fault& fault) {
    auto box = adapters::make_rich_text_box();
    box->set_Text(u"new text");
    try {
      box->SaveFile(path.u16string());
      ADD_FAILURE() << "the failed save reported success";
    } catch (const ComError& e) {
      EXPECT_EQ(e.code(), fault.box_error);
      EXPECT_NE(e.description().find(path.u16string()), std::u16string::npos);
    }
    if (fault.replaced) {
      auto again = adapters::make_rich_text_box();
      again->LoadFile(path.u16string(), 0);
      EXPECT_EQ(again->Text(), u"new text");
    }
  });
}

TEST_F(SaveFaults, FormFileWriteLeavesTheOldFile) {
  container::FormRecord form{u"Form1", {}};
  for_each_fault([&](const fs::path& path, const Fault&) {
    EXPECT_THROW(container::write_form_file(path, form), std::exception);
  });
}

// A save past RLIMIT_FSIZE used to kill the host with SIGXFSZ and leave the temporary
// file. In a child process with a small limit, the box raises "Disk full" and the control
// returns normally; the old file stays and nothing else is left. The child reports through
// its exit status: 0 as expected, 1 the box's save succeeded, 2 another error, 3 the
// control's call failed.
TEST_F(SaveFaults, FileSizeLimitIsADiskFullThatTheHostSurvives) {
  ScratchFolder dir;
  const fs::path path = dir.path() / "document.rtf";
  const std::string old = "{\\rtf1 the old file}";
  std::ofstream(path, std::ios::binary) << old;
  std::u16string big(200'000, u'x');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{64 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    for (LONG type : {0, 1}) {
      auto box = adapters::make_rich_text_box();
      box->set_Text(big);
      try {
        box->SaveFile(path.u16string(), type);
        code = 1;
      } catch (const ComError& e) {
        if (e.code() != CTL_E_DISKFULL) code = 2;
      }
      HostedControl control;
      if (control.put(u"Text", Variant::from_string(big)) != S_OK ||
          control.call(u"SaveFile",
                       {Variant::from_string(path.u16string()), Variant::from_i4(type)}) != S_OK)
        code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A save used to give the target a new file by rename, so its other hard links kept the
// old contents.
TEST_F(SaveFaults, ControlSaveReachesEveryHardLink) {
  for (LONG type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "RTF" : "plain text");
    ScratchFolder dir;
    const fs::path path = dir.path() / "document";
    std::ofstream(path, std::ios::binary) << "old";
    fs::create_hard_link(path, dir.path() / "second name");
    HostedControl control;
    ASSERT_EQ(control.put(u"Text", Variant::from_string(u"new text")), S_OK);
    EXPECT_EQ(
        control.call(u"SaveFile", {Variant::from_string(path.u16string()), Variant::from_i4(type)}),
        S_OK);
    EXPECT_EQ(read_file(dir.path() / "second name"), read_file(path));
    EXPECT_NE(read_file(path), "old");
    EXPECT_EQ(fs::hard_link_count(path), 2u);
  }
}

}  // namespace
