// LoadFile and SaveFile with paths that cannot work: a folder, devices, a missing folder,
// no rights, no name. The box's own methods raise a clear automation error naming the
// path and touch neither the document nor the file system; the control's methods, which
// swallow every failure, return normally with the same effect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "adapters/box_adapter.h"
#include "platform/ole/com_error.h"
#include "platform/ui/headless_script.h"
#include "tests/reliability/hosted_control.h"
#include "tests/reliability/scratch_folder.h"
#include "tests/support/file_bytes.h"

namespace {

using namespace ole;
namespace fs = std::filesystem;
using reliability::HostedControl;
using reliability::ScratchFolder;

HRESULT error_of(const std::function<void()>& body, std::u16string* description = nullptr) {
  try {
    body();
  } catch (const ComError& e) {
    if (description) *description = e.description();
    return e.code();
  }
  return S_OK;
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct BadPath {
  const char* name;
  std::function<fs::path(const fs::path& dir)> path;
  std::optional<HRESULT> load_error;  // S_OK: the load succeeds; nothing: not tried
  HRESULT save_error;
};

const BadPath bad_paths[] = {
    {"folder", [](const fs::path& dir) { return dir; }, CTL_E_PATHFILEACCESSERROR,
     CTL_E_PATHFILEACCESSERROR},
    // A device is not a document: loading one is refused, and a save never replaces one.
    {"/dev/null", [](const fs::path&) { return fs::path("/dev/null"); }, CTL_E_PATHFILEACCESSERROR,
     CTL_E_PATHFILEACCESSERROR},
    {"/dev/full", [](const fs::path&) { return fs::path("/dev/full"); }, CTL_E_PATHFILEACCESSERROR,
     CTL_E_PATHFILEACCESSERROR},
    {"missing folder", [](const fs::path& dir) { return dir / "missing" / "file.rtf"; },
     CTL_E_FILENOTFOUND, CTL_E_FILENOTFOUND},
    {"file as folder", [](const fs::path& dir) { return dir / "plain" / "file.rtf"; },
     CTL_E_FILENOTFOUND, CTL_E_FILENOTFOUND},
    {"empty name", [](const fs::path&) { return fs::path(); }, CTL_E_FILENOTFOUND,
     CTL_E_FILENOTFOUND},
};

class Paths : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir.path() / "plain") << "a file"; }
  ScratchFolder dir;
};

TEST_F(Paths, BoxReportsEachBadPathAndChangesNothing) {
  for (const auto& row : bad_paths) {
    SCOPED_TRACE(row.name);
    const fs::path path = row.path(dir.path());
    auto box = adapters::make_rich_text_box();
    box->set_Text(u"kept");
    const std::size_t before = entries(dir.path());
    std::u16string description;
    if (row.load_error) {
      EXPECT_EQ(error_of([&] { box->LoadFile(path.u16string(), 0); }, &description),
                *row.load_error);
    }
    if (row.load_error && *row.load_error != S_OK) {
      EXPECT_EQ(box->Text(), u"kept");
      EXPECT_NE(description.find(path.u16string()), std::u16string::npos) << "names the path";
    }
    box->set_Text(u"kept");
    for (LONG type : {0, 1}) {
      EXPECT_EQ(error_of([&] { box->SaveFile(path.u16string(), type); }, &description),
                row.save_error);
      EXPECT_NE(description.find(path.u16string()), std::u16string::npos) << "names the path";
    }
    EXPECT_EQ(entries(dir.path()), before) << "no file and no temporary file left";
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(Paths, ControlMethodsStaySilent) {
  for (const auto& row : bad_paths) {
    SCOPED_TRACE(row.name);
    const fs::path path = row.path(dir.path());
    HostedControl control;
    ASSERT_EQ(control.put(u"Text", Variant::from_string(u"kept")), S_OK);
    const std::size_t before = entries(dir.path());
    for (LONG type : {0, 1}) {
      const Variant name = Variant::from_string(path.u16string());
      if (row.load_error && *row.load_error != S_OK) {
        EXPECT_EQ(control.call(u"LoadFile", {name, Variant::from_i4(type)}), S_OK);
        EXPECT_EQ(control.get(u"Text").to_string(), u"kept");
      }
      EXPECT_EQ(control.call(u"SaveFile", {name, Variant::from_i4(type)}), S_OK);
    }
    EXPECT_EQ(entries(dir.path()), before);
  }
}

TEST_F(Paths, NoRights) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read and write every file";
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  std::ofstream(locked / "old.rtf") << "{\\rtf1 old}";
  fs::permissions(locked / "old.rtf", fs::perms::none);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const std::u16string old_file = (locked / "old.rtf").u16string();
  const std::u16string new_file = (locked / "new.rtf").u16string();

  auto box = adapters::make_rich_text_box();
  box->set_Text(u"kept");
  EXPECT_EQ(error_of([&] { box->LoadFile(old_file, 0); }), CTL_E_PERMISSIONDENIED);
  EXPECT_EQ(box->Text(), u"kept");
  EXPECT_EQ(error_of([&] { box->SaveFile(old_file); }), CTL_E_PERMISSIONDENIED);
  EXPECT_EQ(error_of([&] { box->SaveFile(new_file); }), CTL_E_PERMISSIONDENIED);

  HostedControl control;
  for (LONG type : {0, 1}) {
    EXPECT_EQ(control.call(u"LoadFile", {Variant::from_string(old_file), Variant::from_i4(type)}),
              S_OK);
    EXPECT_EQ(control.call(u"SaveFile", {Variant::from_string(new_file), Variant::from_i4(type)}),
              S_OK);
  }
  EXPECT_FALSE(fs::exists(locked / "new.rtf"));
  fs::permissions(locked / "old.rtf", fs::perms::owner_read);
  std::ifstream in(locked / "old.rtf");
  std::string old;
  std::getline(in, old);
  EXPECT_EQ(old, "{\\rtf1 old}");
}

// Devices that never end (/dev/zero, and /dev/full, which reads as zeros) and pipes that
// never deliver must be refused, not read until memory runs out or forever.
TEST_F(Paths, EndlessDeviceOrPipeIsRefused) {
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& device : {fs::path("/dev/zero"), fs::path("/dev/full"), pipe}) {
    SCOPED_TRACE(device.string());
    auto box = adapters::make_rich_text_box();
    box->set_Text(u"kept");
    EXPECT_NE(error_of([&] { box->LoadFile(device.u16string(), 1); }), S_OK);
    EXPECT_EQ(box->Text(), u"kept");
  }
}

// A name with a NUL in it used to be cut at the NUL: SaveFile("settings.cfg" & Chr(0) &
// ".txt") replaced settings.cfg, and LoadFile read it. Half of a surrogate pair became
// U+FFFD and so named another file. Such names reach no file: the box raises "Bad file
// name", the control's methods return without a trace, and nothing is read or written.
TEST_F(Paths, NameThatTheSystemWouldCutReachesNoFile) {
  const fs::path settings = dir.path() / "settings.cfg";
  std::ofstream(settings, std::ios::binary) << "key=value";
  const std::u16string folder = dir.path().u16string() + u"/";
  const struct {
    const char* name;
    std::u16string path;
    const char16_t* shown;  // how the error message spells the name
    bool in_script;         // a script's UTF-8 can carry it, so a dialog can return it
  } rows[] = {
      {"NUL before an extension", folder + std::u16string(u"settings.cfg\0.txt", 17),
       u"settings.cfg\\0.txt", true},
      {"NUL at the end", folder + std::u16string(u"settings.cfg\0", 13), u"settings.cfg\\0", true},
      {"NUL alone", folder + std::u16string(1, u'\0'), u"/\\0", true},
      {"unpaired surrogate", folder + u"settings" + char16_t(0xD800) + u".cfg",
       u"settings\uFFFD.cfg", false},
  };
  const std::size_t before = entries(dir.path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto box = adapters::make_rich_text_box();
    box->set_Text(u"kept");
    for (LONG type : {0, 1}) {
      std::u16string description;
      EXPECT_EQ(error_of([&] { box->LoadFile(row.path, type); }, &description), CTL_E_BADFILENAME);
      EXPECT_EQ(description.rfind(u"Bad file name: ", 0), 0u) << ole::to_utf8(description);
      EXPECT_NE(description.find(row.shown), std::u16string::npos) << ole::to_utf8(description);
      EXPECT_EQ(box->Text(), u"kept");
      EXPECT_EQ(error_of([&] { box->SaveFile(row.path, type); }), CTL_E_BADFILENAME);
    }

    HostedControl control;
    ASSERT_EQ(control.put(u"Text", Variant::from_string(u"kept")), S_OK);
    const Variant name = Variant::from_string(row.path);
    const Variant filter = Variant::from_string(u"All|*.*");
    for (LONG type : {0, 1}) {
      EXPECT_EQ(control.call(u"LoadFile", {name, Variant::from_i4(type)}), S_OK);
      EXPECT_EQ(control.call(u"SaveFile", {name, Variant::from_i4(type)}), S_OK);
      if (!row.in_script) continue;
      // The dialogs' FileName: picked, loaded or saved, remembered, saved again quietly.
      ui::headless::push("file_dialogs", {{"pick", ole::to_utf8(row.path)}});
      EXPECT_EQ(control.call(u"ShowOpenFile", {filter, Variant::from_i4(type)}), S_OK);
      ui::headless::push("file_dialogs", {{"pick", ole::to_utf8(row.path)}});
      EXPECT_EQ(control.call(u"ShowSaveFile",
                             {filter, Variant::from_i4(type), Variant::from_bool(false)}),
                S_OK);
      EXPECT_EQ(
          control.call(u"ShowSaveFile", {filter, Variant::from_i4(type), Variant::from_bool(true)}),
          S_OK);
    }
    EXPECT_EQ(control.get(u"Text").to_string(), u"kept");
    EXPECT_EQ(scrivora::testing::read_file(settings), "key=value");
    EXPECT_EQ(entries(dir.path()), before) << "no file and no temporary file made";
  }
  ui::headless::reset();
}

}  // namespace
