// The common dialog component with the headless backend, and its adapter.
#include "platform/commdlg/common_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "adapters/common_dialog_adapter.h"
#include "platform/commdlg/file_filter.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ui/headless_script.h"

namespace {

namespace fs = std::filesystem;
namespace headless = ui::headless;
using commdlg::CommonDialog;

class CommonDialogTest : public ::testing::Test {
 protected:
  // The queue of answers and the record of shown dialogs are shared by the whole process. Clearing
  // them on both sides keeps a leftover answer or record from reaching another test.
  void SetUp() override { headless::reset(); }
  void TearDown() override { headless::reset(); }
};

std::u16string u16(const fs::path& p) {
  return ole::from_utf8(p.string());
}

// The name a dialog gives back for a picked path: absolute and normalised in the system's
// form ("/tmp/a.rtf" here, "Z:\tmp\a.rtf" on Windows, which has drives).
std::u16string picked(const char* path) {
  return u16(fs::absolute(path).lexically_normal());
}

TEST_F(CommonDialogTest, ScriptedAnswersSetFileName) {
  const fs::path cwd = fs::current_path();
  struct Row {
    const char* what;
    nlohmann::json answer;  // null: nothing queued
    std::u16string init_dir;
    std::u16string expected;
  };
  // A picked relative path is resolved against the current folder, a typed bare name against
  // InitDir: "b.txt" in /srv/notes gives /srv/notes/b.txt. Dots are folded away, so
  // /tmp/x/../c.rtf becomes /tmp/c.rtf. An empty queue and an answer that is no object both count
  // as a cancel.
  const std::vector<Row> rows = {
      {"pick an absolute path", {{"pick", "/tmp/a.rtf"}}, u"", picked("/tmp/a.rtf")},
      {"pick a relative path",
       {{"pick", "docs/a.rtf"}},
       u"",
       u16((cwd / "docs/a.rtf").lexically_normal())},
      {"type a name in the initial folder",
       {{"type", "b.txt"}},
       u"/srv/notes",
       picked("/srv/notes/b.txt")},
      {"type a path with dots", {{"type", "/tmp/x/../c.rtf"}}, u"", picked("/tmp/c.rtf")},
      {"cancel", {{"cancel", true}}, u"", u""},
      {"nothing queued", nullptr, u"", u""},
      {"an answer of the wrong shape", "a.rtf", u"", u""},
  };
  for (const Row& row : rows) {
    CommonDialog cd;
    // Starting from an earlier name shows that a cancel empties FileName; without it the three
    // rows that expect an empty name would prove nothing.
    cd.set_FileName(u"/earlier/pick.rtf");
    cd.set_InitDir(row.init_dir);
    // A null answer is not pushed, so ShowOpen meets an empty queue, which is a different case
    // from a queued cancel.
    if (!row.answer.is_null()) headless::push("file_dialogs", row.answer);
    // A cancelled dialog may write a note to stderr. It is captured and dropped here to keep the
    // test output readable; CancelErrorRaisesOnlyWhenTrue checks the note itself.
    testing::internal::CaptureStderr();
    cd.ShowOpen();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ole::to_utf8(cd.FileName()), ole::to_utf8(row.expected)) << row.what;
  }
}

TEST_F(CommonDialogTest, CancelErrorRaisesOnlyWhenTrue) {
  CommonDialog cd;
  headless::push("file_dialogs", {{"pick", "/tmp/a.rtf"}});
  // With CancelError True a successful pick must still return normally; only the cancel further
  // down may raise.
  cd.set_CancelError(ole::VARIANT_TRUE);
  EXPECT_NO_THROW(cd.ShowSave());
  EXPECT_EQ(cd.FileName(), picked("/tmp/a.rtf"));

  headless::push("file_dialogs", {{"cancel", true}});
  try {
    cd.ShowSave();
    ADD_FAILURE() << "a cancel with CancelError True raises";
  } catch (const ole::ComError& e) {
    // The code is the full HRESULT built from 32755, while number() gives back the bare 32755.
    EXPECT_EQ(e.code(), ole::ctl_error(32755));
    EXPECT_EQ(e.number(), 32755);
  }
  EXPECT_EQ(cd.FileName(), u"") << "the earlier pick is gone after the cancel";

  cd.set_CancelError(ole::VARIANT_FALSE);
  testing::internal::CaptureStderr();
  // Nothing is queued here, so the showing counts as cancelled. With CancelError False that is
  // reported on stderr instead of being raised.
  EXPECT_NO_THROW(cd.ShowOpen());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cancelled"), std::string::npos);
}

TEST_F(CommonDialogTest, EachShowingIsRecorded) {
  CommonDialog cd;
  cd.set_DialogTitle(u"Save As...");
  cd.set_Filter(u"Rich text (*.rtf)|*.rtf|All files (*.*)|*.*");
  cd.set_Flags(commdlg::cdlOFNHideReadOnly);
  headless::push("file_dialogs", {{"pick", "/tmp/a.rtf"}});
  cd.ShowSave();
  cd.set_DialogTitle(u"Open...");
  headless::push("file_dialogs", {{"cancel", true}});
  cd.ShowOpen();

  // The size is asserted first because the lines below index into the record. Both dialogs have
  // been shown by then, so the reference into the first entry is not disturbed by a later showing.
  ASSERT_EQ(headless::shown().size(), 2u);
  const nlohmann::json& save = headless::shown()[0].what;
  EXPECT_EQ(headless::shown()[0].kind, "file_dialogs");
  EXPECT_EQ(save["dialog"], "save");
  EXPECT_EQ(save["title"], "Save As...");
  EXPECT_EQ(save["filter"], "Rich text (*.rtf)|*.rtf|All files (*.*)|*.*");
  EXPECT_EQ(save["flags"], 4);
  // The record holds the filter twice: as the raw string and parsed into "filters". Index 1 is the
  // second description and pattern pair, "All files".
  EXPECT_EQ(save["filters"][1]["patterns"][0], "*.*");
  EXPECT_EQ(headless::shown()[1].what["dialog"], "open");
  EXPECT_EQ(headless::shown()[1].what["title"], "Open...");
}

TEST(FileFilter, ParsesDescriptionsAndPatterns) {
  struct Row {
    std::u16string filter;
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> expected;
  };
  // Parts alternate between description and patterns, separated by "|", and patterns are split at
  // ";". Blanks around a pattern are dropped, and a closing ";" or "|" adds no empty entry. A
  // description with no patterns after it is kept with an empty list.
  const std::vector<Row> rows = {
      {u"Text (*.txt)|*.txt|All files (*.*)|*.*",
       {{u"Text (*.txt)", {u"*.txt"}}, {u"All files (*.*)", {u"*.*"}}}},
      {u"Documents|*.rtf; *.txt;", {{u"Documents", {u"*.rtf", u"*.txt"}}}},
      {u"Rich text|*.rtf|", {{u"Rich text", {u"*.rtf"}}}},
      {u"No patterns", {{u"No patterns", {}}}},
      {u"", {}},
  };
  for (const Row& row : rows) {
    auto entries = commdlg::parse_filter(row.filter);
    ASSERT_EQ(entries.size(), row.expected.size()) << ole::to_utf8(row.filter);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].description, row.expected[i].first);
      EXPECT_EQ(entries[i].patterns, row.expected[i].second);
    }
  }
}

// The calls go through the adapter's interface, but the results are read from the same headless
// record, so a setter that was not forwarded would show up there or in FileName.
TEST_F(CommonDialogTest, AdapterForwardsToTheComponent) {
  auto cd = adapters::make_common_dialog();
  cd->set_CancelError(ole::VARIANT_FALSE);
  cd->set_DialogTitle(u"Open...");
  cd->set_Filter(u"All|*.*");
  cd->set_Flags(4);
  headless::push("file_dialogs", {{"pick", "/tmp/picked.rtf"}});
  cd->ShowOpen();
  EXPECT_EQ(cd->FileName(), picked("/tmp/picked.rtf"));
  headless::push("file_dialogs", {{"cancel", true}});
  cd->ShowSave();
  EXPECT_EQ(cd->FileName(), u"");
  ASSERT_EQ(headless::shown().size(), 2u);
  EXPECT_EQ(headless::shown()[0].what["filter"], "All|*.*");
  EXPECT_EQ(headless::shown()[1].what["dialog"], "save");
}

}  // namespace
