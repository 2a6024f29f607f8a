// The about box through ShowAboutBox, with the headless backend playing the user and the
// address opener recorded instead of started.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialogs/frm_about.h"
#include "dialogs/home_page.h"
#include "platform/ole/registry.h"
#include "platform/ui/opener.h"
#include "tests/dialogs/dialog_harness.h"

namespace {

using nlohmann::json;
using scrivora::testing::control_in;
using scrivora::testing::DialogHarness;
using scrivora::testing::shown;

// Drives the about box through ShowAboutBox with scripted user actions and then reads the JSON
// snapshots that the headless backend recorded. A test queues its actions, shows the box, and
// checks the snapshots together with the addresses caught in opened_. The harness base supplies
// the control and clears the old snapshots, while SetUp and TearDown install and remove the
// recording opener. The last test does without the fixture, so that its clicks go through the real
// opener to a small script that logs its arguments.
class AboutBox : public ::testing::Test, protected DialogHarness {
 protected:
  void SetUp() override {
    // Runs during the click itself, so the two vectors grow in step: entry n of still_open_
    // belongs to entry n of opened_.
    scrivora::set_address_opener([this](std::string_view address, std::string_view folder) {
      opened_.emplace_back(address, folder);
      // Whether the box was still up when the link was clicked.
      still_open_.push_back(scrivora::frmAbout::instance().form().loaded());
      return false;  // as if nothing opened: the box must not care
    });
  }
  void TearDown() override {
    // The installed lambda captures this fixture, so it has to be replaced before the fixture is
    // destroyed; otherwise a later click would reach a dead object.
    scrivora::set_address_opener({});
    ::unsetenv("SCRIVORA_HOME_PAGE");
  }
  void show(json actions) {
    // The script must be in the queue before ShowAboutBox, because the box has already been played
    // through when that call returns.
    ui::headless_forms().queue(std::move(actions));
    control->ShowAboutBox();
  }
  // The Label4 text colour after each recorded step.
  std::vector<unsigned> link_colours() const {
    // Snapshots without controls are skipped, so the result can be shorter than the list of
    // recorded steps.
    std::vector<unsigned> colours;
    for (const auto& s : shown())
      if (s.contains("controls"))
        colours.push_back(control_in(s, "Label4").at("fore_color").get<unsigned>());
    return colours;
  }

  std::vector<std::pair<std::string, std::string>> opened_;
  std::vector<bool> still_open_;
};

TEST_F(AboutBox, SecondShowingLooksLikeTheFirst) {
  // Leaves the link highlighted and the notice scrolled to 4 before closing, so state carried over
  // to the next showing would appear in its load snapshot.
  show(json::array({{{"move", "Label4"}}, {{"scroll", {"Text1", 4}}}, {{"click", "Command1"}}}));
  show(json::array({{{"click", "Command1"}}}));
  json first, second;
  for (const auto& s : shown()) {
    // The first load fills first while that is still null, and a later one goes to second; a null
    // second therefore means that the box was loaded only once.
    if (s.at("event") != "load") continue;
    (first.is_null() ? first : second) = s;
  }
  ASSERT_FALSE(second.is_null());
  EXPECT_EQ(first, second);
  EXPECT_EQ(control_in(second, "Label4").at("fore_color"), 0x800000);
  EXPECT_EQ(control_in(second, "Text1").at("scroll_top"), 0);
  EXPECT_EQ(shown().back().at("closed"), true);

  EXPECT_EQ(first.at("form"), "Scrivora");
  EXPECT_EQ(first.at("client_width"), 4695);
  EXPECT_EQ(first.at("client_height"), 3585);
  EXPECT_EQ(first.at("icon"), "about-window-icon");
  EXPECT_EQ(control_in(first, "Label3").at("caption"), "ActiveX Control Version: 1.00.0007");
  const json& link = control_in(first, "Label4");
  EXPECT_EQ(link.at("caption"), "Developer Home Page");
  EXPECT_EQ(link.at("font").at("underline"), true);
  EXPECT_EQ(link.at("mouse_icon"), "hand-cursor");
  EXPECT_NE(control_in(first, "Label2").at("caption").get<std::string>().find("2026"),
            std::string::npos);
}

TEST_F(AboutBox, LinkColourFollowsTheMouse) {
  show(json::array({{{"move", "Label4"}},
                    {{"move", "Label5"}},
                    {{"move", "Text1"}},
                    {{"move", "form"}},
                    {{"move", "Label4"}},
                    {{"move", "Label4"}},
                    {{"move", "form"}},
                    {{"click", "Command1"}}}));
  // The load gives the first colour and the seven moves give the rest; the closing click adds
  // none. The highlight stays while the mouse passes over Label5 and Text1, and goes away only
  // when it reaches the form itself.
  const std::vector<unsigned> expected = {0x800000, 0xFF0000, 0xFF0000, 0xFF0000,
                                          0x800000, 0xFF0000, 0xFF0000, 0x800000};
  EXPECT_EQ(link_colours(), expected);
}

TEST_F(AboutBox, LinkOpensTheHomePageEachClickAndStaysOpen) {
  show(json::array({{{"click", "Label4"}},
                    {{"click", "Label4"}},
                    {{"click", "Label4"}},
                    {{"click", "Command1"}}}));
  // Stops here on a wrong count, as later parts of the test rely on three recorded clicks when
  // they expect four and then five.
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(still_open_, std::vector<bool>(3, true));
  for (const auto& [address, folder] : opened_) {
    EXPECT_EQ(address, "https://scrivora.example/");
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }

  // The class's registry key overrides the build's default ...
  const std::filesystem::path registry =
      std::filesystem::temp_directory_path() / ("home-page-registry-" + std::to_string(::getpid()));
  // The file name ends in the process id, so parallel runs do not share it. The first entry leads
  // from the class name to its identifier, and the second stores HomePage under that identifier.
  ole::Registry::update(registry, [](ole::Registry& r) {
    r.set("kelvane.Scrivora\\CLSID", "", "{11111111-2222-3333-4444-555555555555}");
    r.set("CLSID\\{11111111-2222-3333-4444-555555555555}", "HomePage",
          "https://registered.example/");
  });
  const char* previous = std::getenv("SCRIVORA_REGISTRY");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards previous serves
  // only to tell whether the variable was set.
  const std::string saved = previous ? previous : "";
  ::setenv("SCRIVORA_REGISTRY", registry.c_str(), 1);
  show(json::array({{{"click", "Label4"}}, {{"click", "Command1"}}}));
  ASSERT_EQ(opened_.size(), 4u);
  EXPECT_EQ(opened_.back().first, "https://registered.example/");

  // ... and the environment overrides both.
  ::setenv("SCRIVORA_HOME_PAGE", "https://elsewhere.example/scrivora", 1);
  // The registry file is still in place here, so the environment value wins over an existing entry
  // and not merely over the default.
  show(json::array({{{"click", "Label4"}}, {{"click", "Command1"}}}));
  ASSERT_EQ(opened_.size(), 5u);
  EXPECT_EQ(opened_.back().first, "https://elsewhere.example/scrivora");
  if (previous)
    ::setenv("SCRIVORA_REGISTRY", saved.c_str(), 1);
  else
    ::unsetenv("SCRIVORA_REGISTRY");
  std::filesystem::remove(registry);
}

TEST_F(AboutBox, NoticeIsReadOnlyAndTheKeysOnlyReachTheFocusedButton) {
  // Snapshot 0 is the load and snapshot n follows the nth action, which gives the indexes used
  // below: 3 is after the typing and 6 after the last Enter.
  show(json::array({{{"key", "Escape"}},
                    {{"key", "Tab"}},
                    {{"type", {"Text1", "edited"}}},
                    {{"key", "Enter"}},
                    {{"key", "Tab"}},
                    {{"key", "Enter"}}}));
  const json& load = shown().at(0);
  EXPECT_EQ(load.at("focused"), "Command1");
  const json& notice = control_in(load, "Text1");
  EXPECT_EQ(notice.at("locked"), true);
  EXPECT_EQ(notice.at("multi_line"), true);
  const std::string text = notice.at("caption");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);  // ten lines
  // Escape does nothing; Tab reaches the notice, which refuses typing and ignores Enter;
  // Enter on OK closes the box.
  EXPECT_FALSE(shown().at(1).contains("closed"));
  EXPECT_EQ(shown().at(2).at("focused"), "Text1");
  EXPECT_EQ(control_in(shown().at(3), "Text1").at("caption"), text);
  EXPECT_FALSE(shown().at(4).contains("closed"));
  EXPECT_EQ(shown().at(5).at("focused"), "Command1");
  EXPECT_EQ(shown().at(6).at("closed"), true);
  EXPECT_TRUE(opened_.empty());
}

// With the real opener: a recording program stands in for the desktop's, and only web
// addresses reach it, as one argument, started in the library's folder.
TEST(AboutBoxOpener, OnlyWebAddressesReachTheDesktopOpener) {
  DialogHarness harness;
  char pattern[] = "/tmp/about-opener-XXXXXX";
  // mkdtemp writes the final name into pattern, which is why pattern is a writable array and dir
  // is built from it only afterwards.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path record = dir / "opened.txt";
  const std::filesystem::path program = dir / "opener";
  // The script appends one line for each start: the number of arguments, the first argument and
  // the working folder. The temporary stream closes at the end of the statement, so the script is
  // complete before it is run.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$PWD\" >> "
                         << record.string() << "\n";
  // A newly written file is normally not executable, and the opener has to start this one as a
  // program.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ui::set_opener_program(program.string());

  auto click_link_with = [&](const char* address) {
    ::setenv("SCRIVORA_HOME_PAGE", address, 1);
    ui::headless_forms().queue(json::array({{{"click", "Label4"}}, {{"click", "Command1"}}}));
    harness.control->ShowAboutBox();
  };
  click_link_with("file:///etc/passwd");
  click_link_with("javascript:alert(1)");
  click_link_with("https://scrivora.example/a b");  // a blank would split the argument
  // The semicolon and the question mark mean something to a shell, so their arrival unchanged
  // shows that the address was passed on whole.
  click_link_with("https://scrivora.example/docs?x=1;y=2");

  std::string opened;
  // The program runs separately and may write after ShowAboutBox has returned. This waits in steps
  // of 10 ms, 200 at most, or about two seconds, and stops at the first output.
  for (int i = 0; i < 200 && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::ostringstream text;
    text << in.rdbuf();
    opened = text.str();
  }
  // Anything refused but started anyway would have been started earlier; give it time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    // Reads the whole record again after the pause, so that late lines are counted too.
    std::ifstream in(record);
    std::ostringstream text;
    text << in.rdbuf();
    opened = text.str();
  }
  ui::set_opener_program("");
  ::unsetenv("SCRIVORA_HOME_PAGE");
  // Compares the complete record with one line, so a start for one of the first three addresses
  // would fail the test as an extra line.
  EXPECT_EQ(opened, "1|https://scrivora.example/docs?x=1;y=2|" + scrivora::library_folder() + "\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
