// Saves that fail at each step of the file writer (disk full part-way, an I/O error at
// open, write, flush, permissions, rename or the folder's flush) leave the old file byte
// for byte and no temporary file, through the control's SaveFile in both formats, the
// box's own RTF save and the container's form file.
#include <gtest/gtest.h>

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

}  // namespace
