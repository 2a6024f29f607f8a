// Open, edit and save through the real rich text box and common dialog, with the headless
// file dialog answering, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "control/scrivora.h"
#include "platform/fileio/atomic_file_testing.h"
#include "platform/ole/bstr.h"
#include "platform/ui/headless_script.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recording_site.h"

namespace fs = std::filesystem;

namespace {

using scrivora::testing::read_file;

// Each test gets its own folder and a control built on the real adapters. site_ is declared before
// control_, so the control is destroyed first and never outlives the site it was given.
class DocumentsOnTheEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array.
    char pattern[] = "/tmp/documents-engine-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The headless script is shared state outside the fixture; clearing it drops answers and
    // showings left by an earlier test.
    ui::headless::reset();
    control_ = make();
  }
  void TearDown() override {
    // Lifts any write failure a test has armed, which would otherwise carry over into the next
    // test's saves.
    fileio::testing::reset();
    ui::headless::reset();
    fs::remove_all(dir_);
  }
  std::unique_ptr<scrivora::Scrivora> make() {
    return std::make_unique<scrivora::Scrivora>(adapters::make_rich_text_box(),
                                                adapters::make_common_dialog(), site_);
  }
  // Queues one dialog answer, so it must run before the call that shows the dialog.
  void pick(const char* name) {
    ui::headless::push("file_dialogs", {{"pick", (dir_ / name).string()}});
  }
  void open(scrivora::Scrivora& control, ole::LONG type) {
    // A local copy goes to the control, so filter_ stays the same for later calls whatever the
    // method does with its argument.
    std::u16string filter = filter_;
    control.ShowOpenFile(filter, type);
  }
  void save(ole::LONG type, ole::VARIANT_BOOL allow_overwrite) {
    std::u16string filter = filter_;
    control_->ShowSaveFile(filter, type, allow_overwrite);
  }

  std::u16string filter_ = u"Rich text (*.rtf)|*.rtf|Text (*.txt)|*.txt";
  fs::path dir_;
  scrivora::testing::RecordingSite site_;
  std::unique_ptr<scrivora::Scrivora> control_;
};

TEST_F(DocumentsOnTheEngine, OpenEditAndSaveQuietly) {
  std::ofstream(dir_ / "notes.txt", std::ios::binary) << "first line\r\nsecond";
  pick("notes.txt");
  open(*control_, 1);
  EXPECT_EQ(control_->Text(), u"first line\r\nsecond");
  control_->let_Text(u"first line\r\nsecond, edited \u00E9");
  // -1 is the automation value for true. The path from the open is still remembered, so this save
  // needs no second pick.
  save(1, -1);
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "first line\r\nsecond, edited \xC3\xA9");

  // The dialog was asked for exactly once, as the open dialog.
  int dialogs = 0;
  for (const auto& shown : ui::headless::shown()) {
    // The log can hold other kinds of interface activity, so only file dialogs are counted.
    if (shown.kind != "file_dialogs") continue;
    ++dialogs;
    EXPECT_EQ(shown.what.at("title"), "Open...");
    EXPECT_EQ(shown.what.at("flags"), 4);
  }
  EXPECT_EQ(dialogs, 1);
}

TEST_F(DocumentsOnTheEngine, RtfSavedThroughTheDialogReadsBack) {
  control_->let_Text(u"rich words");
  pick("doc.rtf");
  // Overwriting is allowed, but a new control remembers no file, so the dialog still appears and
  // takes the queued name.
  save(0, -1);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(read_file(dir_ / "doc.rtf").rfind("{\\rtf", 0), 0u);

  // A second control starts without the text, so what it shows after the open can only have come
  // from the disk.
  auto reader = make();
  pick("doc.rtf");
  open(*reader, 0);
  EXPECT_EQ(reader->Text(), u"rich words");
}

TEST_F(DocumentsOnTheEngine, FailedQuietSavesKeepTheOldFile) {
  pick("doc.rtf");
  control_->let_Text(u"version one");
  save(0, -1);
  const std::string old_rtf = read_file(dir_ / "doc.rtf");
  control_->let_Text(u"version two, which is longer");
  // The first save made doc.rtf the remembered file, so the next one is quiet and breaks off after
  // five bytes. The failure stays armed for the plain-text SaveFile below.
  fileio::testing::fail_after_bytes(5);
  save(0, -1);
  EXPECT_EQ(read_file(dir_ / "doc.rtf"), old_rtf);
  std::ofstream(dir_ / "doc.txt", std::ios::binary) << "old text";
  ole::LONG text_format = 1;
  std::u16string name = ole::from_utf8((dir_ / "doc.txt").string());
  control_->SaveFile(name, text_format);
  EXPECT_EQ(read_file(dir_ / "doc.txt"), "old text");
  // Only doc.rtf and doc.txt may remain; a third entry would be a partial file left by a failed
  // save.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

}  // namespace
