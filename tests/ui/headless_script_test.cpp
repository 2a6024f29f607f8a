// The headless script: queued answers, script files, and the record of what was shown.
#include "platform/ui/headless_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;
namespace headless = ui::headless;

// Exercises the process-wide queues of scripted answers that stand in for a user. Answers enter
// through a script file, the environment variable or push, and leave through next, one queue per
// kind, while shown keeps what the code displayed. Because this state outlives a test, the fixture
// resets it before and after each one.
class HeadlessScript : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
  void TearDown() override {
    headless::reset();
    if (!file_.empty()) fs::remove(file_);
  }
  std::string write(const std::string& text) {
    // The process id keeps test processes running side by side apart. Within one process the path
    // is the same, so a second write replaces the first file.
    file_ = fs::temp_directory_path() / ("scrivora-script-" + std::to_string(::getpid()));
    std::ofstream(file_) << text;
    return file_.string();
  }
  fs::path file_;
};

TEST_F(HeadlessScript, AnswersComeOutInOrderPerKind) {
  ASSERT_TRUE(headless::load_script(write(R"({
    "file_dialogs": [{"pick": "/tmp/a.rtf"}, {"cancel": true}],
    "forms": [[{"click": "cbAccept"}]],
    "message_boxes": ["ok"]})")));
  EXPECT_TRUE(headless::script_loaded());
  // Pushed answers queue behind those of the script, so b.txt comes out third, after a.rtf and the
  // cancel.
  headless::push("file_dialogs", {{"type", "b.txt"}});
  EXPECT_EQ(headless::next("file_dialogs"), nlohmann::json({{"pick", "/tmp/a.rtf"}}));
  // A form's answer is a whole list of steps, and one call to next takes the entire list.
  EXPECT_EQ(headless::next("forms"), nlohmann::json::parse(R"([{"click": "cbAccept"}])"));
  EXPECT_EQ(headless::next("file_dialogs"), nlohmann::json({{"cancel", true}}));
  EXPECT_EQ(headless::next("file_dialogs"), nlohmann::json({{"type", "b.txt"}}));
  EXPECT_EQ(headless::next("file_dialogs"), std::nullopt);
  EXPECT_EQ(headless::next("forms"), std::nullopt);
  EXPECT_EQ(headless::next("no such kind"), std::nullopt);
}

TEST_F(HeadlessScript, HostGetsItsScriptFromTheEnvironment) {
  const std::string path =
      write(R"({"message_boxes": ["ok"], "file_dialogs": [{"cancel": true}]})");
  ::setenv(headless::kScriptVariable, path.c_str(), 1);
  // The variable has to be set before this call, which is what reads it and loads the file.
  headless::reload_environment();
  EXPECT_TRUE(headless::script_loaded());
  EXPECT_EQ(headless::next("file_dialogs"), nlohmann::json({{"cancel", true}}));
  // Uses up the script's single "ok", so the second box finds the queue empty and reports that on
  // stderr.
  ui::MessageBox(u"first");
  testing::internal::CaptureStderr();
  ui::MessageBox(u"second");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("answered OK"), std::string::npos)
      << "a loaded script without an answer left says so";

  ::setenv(headless::kScriptVariable, "/nonexistent/ui.json", 1);
  // Capturing starts before the reload because the complaint about the missing file is written
  // during it.
  testing::internal::CaptureStderr();
  headless::reload_environment();
  EXPECT_FALSE(headless::script_loaded());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/ui.json"), std::string::npos);
  ::unsetenv(headless::kScriptVariable);
}

TEST_F(HeadlessScript, DamagedFileIsNamedAndIgnored) {
  // Three kinds of damage: JSON that breaks off, a top level that is no object, and a kind whose
  // value is no list.
  for (const char* text : {"{\"file_dialogs\": [", "[1, 2]", "{\"forms\": 3}"}) {
    // Queued ahead of the failing load to show that the load discards earlier answers too; next
    // must find nothing below.
    headless::push("message_boxes", "ok");
    const std::string path = write(text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(headless::load_script(path)) << text;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_FALSE(headless::script_loaded());
    EXPECT_EQ(headless::next("message_boxes"), std::nullopt) << "behaves as with no script";
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(headless::load_script("/nonexistent/script.json"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/script.json"),
            std::string::npos);
}

TEST_F(HeadlessScript, MessageBoxIsRecordedAndAnsweredOk) {
  ui::MessageBox(u"font-error");
  ASSERT_EQ(headless::shown().size(), 1u);
  EXPECT_EQ(headless::shown()[0].kind, "message_boxes");
  EXPECT_EQ(headless::shown()[0].what["text"], "font-error");
  headless::clear_shown();
  EXPECT_TRUE(headless::shown().empty());
}

}  // namespace
