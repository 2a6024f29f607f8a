// The file methods and the open and save dialogs against the recording box and dialog,
// with plain-text files written for real in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "control/scrivora.h"
#include "platform/fileio/atomic_file_testing.h"
#include "tests/documents/fake_common_dialog.h"
#include "tests/support/fake_box.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recording_site.h"

namespace fs = std::filesystem;
using ole::LONG;
using ole::VARIANT;
using ole::VARIANT_BOOL;
using scrivora::Scrivora;
using scrivora::testing::FakeBox;
using scrivora::testing::FakeCommonDialog;
using scrivora::testing::RecordingSite;

namespace {

using scrivora::testing::put_file;
using scrivora::testing::read_file;

// A box that also keeps what SelPrint was handed.
class PrintingBox final : public FakeBox {
 public:
  // Keeps the address rather than the value, so a test can tell the caller's own variable from a
  // copy of it.
  const LONG* hdc_seen = nullptr;
  // Empty until SelPrint is called, which separates no call at all from a call with an empty
  // variant.
  std::optional<ole::Variant> start_doc_seen;
  void SelPrint(LONG& hdc, const ole::Variant& start_doc) override {
    // The arguments are recorded before the base class runs, so they are kept even when the base
    // is set to fail.
    hdc_seen = &hdc;
    start_doc_seen = start_doc;
    FakeBox::SelPrint(hdc, start_doc);
  }
};

// Runs the control against recording fakes while plain-text files go to a real temporary folder.
// The control owns both fakes; box_ and cd_ are borrowed pointers, valid only until control_ is
// replaced or destroyed.
class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/documents-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    auto box = std::make_unique<PrintingBox>();
    auto dialog = std::make_unique<FakeCommonDialog>();
    // The raw pointers must be taken before the moves below, which leave box and dialog null.
    box_ = box.get();
    cd_ = dialog.get();
    control_ = std::make_unique<Scrivora>(std::move(box), std::move(dialog), site_);
  }
  // Also called by hand between table rows, so it must leave the fixture ready for another SetUp.
  void TearDown() override {
    fileio::testing::reset();
    fs::remove_all(dir_);
  }

  std::u16string path(const char* name) const { return ole::from_utf8((dir_ / name).string()); }
  // Counts everything directly inside the folder, so a stray temporary file shows up as well as
  // the expected ones.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  // Taking the name by value gives the control a named string to work on, even when the test
  // passes a temporary.
  void save_file(std::u16string name, LONG type) { control_->SaveFile(name, type); }
  void open_file(LONG type) {
    std::u16string filter = u"Rich text (*.rtf)|*.rtf";
    control_->ShowOpenFile(filter, type);
  }
  void save_dialog(LONG type, VARIANT_BOOL allow_overwrite) {
    std::u16string filter = u"Text (*.txt)|*.txt|All files (*.*)|*.*";
    control_->ShowSaveFile(filter, type, allow_overwrite);
  }

  fs::path dir_;
  RecordingSite site_;
  PrintingBox* box_ = nullptr;
  FakeCommonDialog* cd_ = nullptr;
  std::unique_ptr<Scrivora> control_;
};

TEST_F(Documents, ShowSaveFileOutcomes) {
  // One case of ShowSaveFile: the state before the call, the dialog's answer, and the effects
  // expected afterwards.
  struct Row {
    const char* name;
    VARIANT_BOOL allow_overwrite;
    const char* remembered;  // file name in the folder, "" for none
    LONG file_type;
    const char* pick;  // what the dialog answers, "" cancels
    bool dialog;
    const char* rtf_to;   // the box's SaveFile target, "" for none
    const char* text_to;  // the plain-text file written, "" for none
    const char* remembered_after;
  };
  // A save is quiet only if allow_overwrite is exactly -1 and a name is remembered; otherwise the
  // dialog decides the path. Then type 0 goes to the box, type 1 is written as plain text, and
  // other types write nothing. A picked path is remembered whatever the type, while a cancel
  // leaves the old name: "old.txt" with overwrite 0 and no pick stays "old.txt".
  const Row rows[] = {
      {"quiet rtf", -1, "old.rtf", 0, "", false, "old.rtf", "", "old.rtf"},
      {"quiet text", -1, "old.txt", 1, "", false, "", "old.txt", "old.txt"},
      {"quiet other type does nothing", -1, "old.rtf", 2, "", false, "", "", "old.rtf"},
      {"nothing remembered rtf", -1, "", 0, "new.rtf", true, "new.rtf", "", "new.rtf"},
      {"nothing remembered text", -1, "", 1, "new.txt", true, "", "new.txt", "new.txt"},
      {"nothing remembered other type", -1, "", 2, "new.x", true, "", "", "new.x"},
      {"overwrite false rtf", 0, "old.rtf", 0, "new.rtf", true, "new.rtf", "", "new.rtf"},
      {"overwrite 1 is not true", 1, "old.txt", 1, "new.txt", true, "", "new.txt", "new.txt"},
      {"overwrite false type -1", 0, "", -1, "new.x", true, "", "", "new.x"},
      {"cancel with nothing remembered", -1, "", 0, "", true, "", "", ""},
      {"cancel keeps the remembered name", 0, "old.txt", 1, "", true, "", "", "old.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // This replaces control_, box_ and cd_, so everything a row prepares has to come after SetUp.
    // The framework's own TearDown then cleans up after the last row.
    TearDown();  // a fresh folder and control for each row
    SetUp();
    box_->text = u"plain words";
    box_->tag = *row.remembered ? path(row.remembered) : u"";
    // With no pick nothing is queued, and the fake dialog treats an empty queue as a cancel.
    if (*row.pick) cd_->answers.push_back(path(row.pick));
    save_dialog(row.file_type, row.allow_overwrite);

    EXPECT_EQ(cd_->showings(), row.dialog ? 1 : 0);
    if (*row.rtf_to) {
      ASSERT_EQ(box_->saves.size(), 1u);
      EXPECT_EQ(box_->saves[0].path, path(row.rtf_to));
      // The box's SaveFile is called with its file type omitted, not with an explicit 0.
      EXPECT_FALSE(box_->saves[0].file_type.has_value());
    } else {
      EXPECT_TRUE(box_->saves.empty());
    }
    if (*row.text_to) {
      EXPECT_EQ(read_file(dir_ / row.text_to), "plain words");
      // A remembered name is only a string in Tag and is not created on disk beforehand, so the
      // written file must be the single entry.
      EXPECT_EQ(entries(), 1u);
    } else {
      // The fake box records a save without writing, so rich text rows leave the folder empty too.
      EXPECT_EQ(entries(), 0u);
    }
    EXPECT_EQ(box_->tag, *row.remembered_after ? path(row.remembered_after) : u"");
  }
}

TEST_F(Documents, DialogSequenceSetsEveryMemberBeforeShowing) {
  cd_->answers = {path("a.rtf")};
  open_file(0);
  // The open has remembered a.rtf, so overwrite 0 is needed to bring up the dialog. No answer is
  // left, but FileName is still read, since an empty name is how a cancel is seen.
  save_dialog(0, 0);
  const std::vector<std::string> open_steps = {
      "CancelError=0", "DialogTitle=Open...", "Filter=Rich text (*.rtf)|*.rtf", "Flags=4",
      "ShowOpen",      "FileName.get"};
  ASSERT_GE(cd_->calls.size(), open_steps.size());
  EXPECT_EQ(std::vector<std::string>(cd_->calls.begin(), cd_->calls.begin() + 6), open_steps);
  const std::vector<std::string> save_steps = {"CancelError=0",
                                               "DialogTitle=Save As...",
                                               "Filter=Text (*.txt)|*.txt|All files (*.*)|*.*",
                                               "Flags=4",
                                               "ShowSave",
                                               "FileName.get"};
  // The search starts one past the beginning to skip the open's own CancelError=0 and land on the
  // first step of the save.
  auto second = std::find(cd_->calls.begin() + 1, cd_->calls.end(), std::string("CancelError=0"));
  // Guards the range built below, which would run past the end if the save logged fewer than six
  // calls.
  ASSERT_GE(cd_->calls.end() - second, 6);
  EXPECT_EQ(std::vector<std::string>(second, second + 6), save_steps);
}

TEST_F(Documents, OpenRemembersThePathForAQuietSaveUntilClear) {
  cd_->answers = {path("a.rtf")};
  open_file(0);
  ASSERT_EQ(box_->loads.size(), 1u);
  EXPECT_EQ(box_->loads[0].path, path("a.rtf"));
  EXPECT_EQ(box_->tag, path("a.rtf"));

  // SaveFile elsewhere does not change what is remembered.
  save_file(path("elsewhere.rtf"), 0);
  // Quiet, since a.rtf is still remembered: saves[0] is the explicit SaveFile and saves[1] this
  // one, and the only showing is the open.
  save_dialog(0, -1);
  EXPECT_EQ(cd_->showings(), 1);
  ASSERT_EQ(box_->saves.size(), 2u);
  EXPECT_EQ(box_->saves[1].path, path("a.rtf"));

  control_->Clear();
  EXPECT_EQ(box_->tag, u"");
  // Clear has emptied the remembered name, so the same call that was quiet before now shows the
  // dialog.
  save_dialog(0, -1);  // cancelled: nothing queued
  EXPECT_EQ(cd_->showings(), 2);
  EXPECT_EQ(box_->saves.size(), 2u);
}

TEST_F(Documents, OpenHandsTheFileTypeOnAndRemembersEvenAFailedLoad) {
  box_->fail_on("LoadFile");
  cd_->answers = {path("missing.txt")};
  // 7 has no meaning to the control here; it must reach the box unchanged.
  open_file(7);
  const std::string load = "LoadFile(" + ole::to_utf8(path("missing.txt")) + ",7)";
  // The fake logs the call even though it fails, so the attempt can be checked separately from its
  // outcome.
  EXPECT_NE(std::find(box_->calls.begin(), box_->calls.end(), load), box_->calls.end());
  EXPECT_EQ(box_->tag, path("missing.txt"));
}

TEST_F(Documents, CancelAfterAnEarlierPickDoesNothing) {
  cd_->answers = {path("a.rtf")};
  open_file(0);
  // Each showing clears the fake's file name first, so a cancel reads back as empty and not as the
  // earlier a.rtf.
  open_file(1);       // cancelled
  save_dialog(0, 0);  // cancelled
  EXPECT_EQ(box_->loads.size(), 1u);
  EXPECT_TRUE(box_->saves.empty());
  EXPECT_EQ(box_->tag, path("a.rtf"));
}

TEST_F(Documents, UnreadableNamesFollowTheirBranches) {
  // FileName that cannot be read ends the method as a cancel.
  box_->tag = path("kept.rtf");
  cd_->fail_file_name = true;
  open_file(0);
  save_dialog(0, 0);
  EXPECT_TRUE(box_->loads.empty());
  EXPECT_TRUE(box_->saves.empty());
  EXPECT_EQ(box_->tag, path("kept.rtf"));

  // A remembered name that cannot be read sends the save through the dialog.
  cd_->fail_file_name = false;
  cd_->answers = {path("picked.rtf")};
  // The tag still holds kept.rtf, but the control can no longer read it, so permission to
  // overwrite is not enough for a quiet save.
  box_->fail_on("Tag.get");
  save_dialog(0, -1);
  // Two showings came from the unreadable FileName cases above and the third from this save.
  EXPECT_EQ(cd_->showings(), 3);
  ASSERT_EQ(box_->saves.size(), 1u);
  EXPECT_EQ(box_->saves[0].path, path("picked.rtf"));
}

TEST_F(Documents, PickedTypeTwoPathThenQuietRtf) {
  cd_->answers = {path("b.doc")};
  // Type 2 writes nothing, yet the picked path is remembered, so the following type 0 save goes
  // quietly to b.doc and the count of showings stays at one.
  save_dialog(2, -1);
  EXPECT_TRUE(box_->saves.empty());
  EXPECT_EQ(box_->tag, path("b.doc"));
  save_dialog(0, -1);
  ASSERT_EQ(box_->saves.size(), 1u);
  EXPECT_EQ(box_->saves[0].path, path("b.doc"));
  EXPECT_EQ(cd_->showings(), 1);
}

TEST_F(Documents, LoadFileHandsEveryTypeUnchangedAndSwallowsFailures) {
  std::u16string name = path("any.rtf");
  // Type -1 and type 2 are passed on like the rest: loading does no filtering by type, unlike
  // saving.
  for (LONG type : {0, 1, 2, -1}) control_->LoadFile(name, type);
  ASSERT_EQ(box_->loads.size(), 4u);
  EXPECT_EQ(box_->loads[0].file_type, 0);
  EXPECT_EQ(box_->loads[1].file_type, 1);
  EXPECT_EQ(box_->loads[2].file_type, 2);
  EXPECT_EQ(box_->loads[3].file_type, -1);
  box_->fail_on("LoadFile");
  LONG type = 0;
  control_->LoadFile(name, type);
  // Neither the four loads nor the failed one touched the remembered name; only the dialog methods
  // set it. The failure raises no event on the site either.
  EXPECT_EQ(box_->tag, u"");
  EXPECT_TRUE(site_.raised.empty());
}

TEST_F(Documents, SaveFileReplacesTheWholeFileAndIgnoresOtherTypes) {
  const fs::path target = dir_ / "doc.txt";
  // The old content is far longer than the 18 new characters, so a save that overwrote in place
  // without truncating would leave a visible tail.
  put_file(target, std::string(5000, 'z'));
  box_->text = u"line one\r\nline two";
  save_file(path("doc.txt"), 1);
  EXPECT_EQ(read_file(target), "line one\r\nline two");

  // Each ignored type is tried on an existing file, which must keep its content, and on a new
  // name, which must not be created.
  for (LONG type : {2, -1}) {
    save_file(path("doc.txt"), type);
    save_file(path("never.txt"), type);
  }
  EXPECT_EQ(read_file(target), "line one\r\nline two");
  EXPECT_FALSE(fs::exists(dir_ / "never.txt"));
  EXPECT_TRUE(box_->saves.empty());

  save_file(path("doc.rtf"), 0);
  ASSERT_EQ(box_->saves.size(), 1u);
  EXPECT_FALSE(box_->saves[0].file_type.has_value());
  // A direct SaveFile does not make its path the target of later quiet saves.
  EXPECT_EQ(box_->tag, u"");
}

TEST_F(Documents, PlainTextIsUtf8WithoutBomOrAddedLineEnd) {
  // The lone surrogate 0xD800 is added as a char16_t because a string literal cannot name it with
  // a universal character escape. It has no UTF-8 form and comes out as the replacement character
  // EF BF BD, while the valid pair for U+1F600 becomes four bytes.
  box_->text = std::u16string(u"caf\u00E9 \r\n") + u"\U0001F600" +
               std::u16string(1, char16_t(0xD800)) + u"!";
  save_file(path("t.txt"), 1);
  EXPECT_EQ(read_file(dir_ / "t.txt"), "caf\xC3\xA9 \r\n\xF0\x9F\x98\x80\xEF\xBF\xBD!");

  box_->text = u"round \u00E9\r\ntrip";
  save_file(path("r.txt"), 1);
  EXPECT_EQ(ole::from_utf8(read_file(dir_ / "r.txt")), box_->text);
}

TEST_F(Documents, FailedPlainSaveKeepsTheOldFileAndReportsNothing) {
  const fs::path target = dir_ / "keep.txt";
  put_file(target, "the old file");
  box_->text = u"a new and longer document";
  fileio::testing::fail_after_bytes(4);
  save_file(path("keep.txt"), 1);
  EXPECT_EQ(read_file(target), "the old file");
  // The target is the only entry, so the broken attempt left no partial file beside it.
  EXPECT_EQ(entries(), 1u);

  // Through the dialog too, and the picked path is still remembered.
  cd_->answers = {path("keep.txt")};
  // The write failure is still armed. Remembering the path does not depend on the save succeeding.
  save_dialog(1, 0);
  EXPECT_EQ(read_file(target), "the old file");
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(box_->tag, path("keep.txt"));

  // With the armed failure lifted, the next save can fail only because its folder does not exist.
  // That must neither throw nor create the folder.
  fileio::testing::reset();
  save_file(path("no/such/folder.txt"), 1);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(Documents, ClearEmptiesTextThenNameEvenWhenTextFails) {
  box_->text = u"abc";
  box_->tag = u"/x.rtf";
  control_->Clear();
  EXPECT_EQ(box_->text, u"");
  EXPECT_EQ(box_->tag, u"");
  const auto text_at = std::find(box_->calls.begin(), box_->calls.end(), "Text=");
  const auto tag_at = std::find(box_->calls.begin(), box_->calls.end(), "Tag=");
  // The text is emptied before the name, as the positions in the box's call log show.
  EXPECT_LT(text_at, tag_at);

  box_->tag = u"/y.rtf";
  // The box now refuses Text, and the name still has to be cleared, so one failing step must not
  // end the method.
  box_->fail_on("Text");
  control_->Clear();
  EXPECT_EQ(box_->tag, u"");
}

TEST_F(Documents, PrintSelectionHandsTheCallersHdcAndACopyOfStartDoc) {
  LONG hdc = 42;
  ole::Variant start_doc = ole::Variant::from_bool(true);
  control_->PrintSelection(hdc, start_doc);
  // Comparing addresses proves that the caller's own variable is passed through, so a change made
  // by the box would reach the caller.
  EXPECT_EQ(box_->hdc_seen, &hdc);
  ASSERT_TRUE(box_->start_doc_seen);
  EXPECT_EQ(*box_->start_doc_seen, ole::Variant::from_bool(true));

  // A by-reference variant is copied from what it points at.
  ole::Variant target = ole::Variant::from_i4(7);
  VARIANT by_ref{};
  by_ref.vt = ole::VT_BYREF | ole::VT_VARIANT;
  // by_ref only points at target, so target must stay alive for as long as reference is used.
  by_ref.pvarVal = target.get();
  ole::Variant reference = ole::Variant::attach(by_ref);
  control_->PrintSelection(hdc, reference);
  // The box receives the plain integer 7, not a variant that still points into the caller's
  // storage.
  EXPECT_EQ(*box_->start_doc_seen, ole::Variant::from_i4(7));

  box_->fail_on("SelPrint");
  // There is nothing to check afterwards; an exception leaving PrintSelection would itself fail
  // the test.
  control_->PrintSelection(hdc, start_doc);  // the refusal goes nowhere
}

}  // namespace
