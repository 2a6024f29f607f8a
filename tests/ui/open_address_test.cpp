// Opening an address: only http and https, one argument, spawned without a shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ui/opener.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;

// A stand-in opener that writes its argument count, arguments and working folder.
class RecordingOpener : public ::testing::Test {
 protected:
  // Installs a shell script as the opener. It writes to a temporary name and then renames it, so
  // the log is complete as soon as it exists and wait_for_log cannot read half of it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("scrivora-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "work");
    log_ = dir_ / "log";
    const fs::path script = dir_ / "opener";
    std::ofstream(script) << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; pwd; } > '"
                          << log_.string() << ".tmp'\nmv '" << log_.string() << ".tmp' '"
                          << log_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    ui::set_opener_program(script.string());
  }
  void TearDown() override {
    // The opener setting outlives the fixture, so it is cleared before the script it points to is
    // deleted.
    ui::set_opener_program("");
    fs::remove_all(dir_);
  }
  std::string wait_for_log() {
    // Polls for up to 500 x 10 ms, about five seconds, since the opener runs on its own. On a
    // timeout the result is an empty string, which fails the caller's comparison.
    for (int i = 0; i < 500 && !fs::exists(log_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, log_;
};

TEST_F(RecordingOpener, HandsTheAddressOverAsOneArgumentInTheWorkingFolder) {
  // The ?, &, $(id) and # would be altered by a shell; an argument count of 1 and the unchanged
  // text show that none touched them.
  const std::string address = "https://example.org/a?b=1&c=$(id)#x";
  ASSERT_TRUE(ui::open_address(address, (dir_ / "work").string()));
  // The canonical path is expected because pwd may report the folder with symbolic links resolved.
  EXPECT_EQ(wait_for_log(), "1\n" + address + "\n" + fs::canonical(dir_ / "work").string() + "\n");
}

TEST_F(RecordingOpener, RefusesWhatIsNotAWebAddress) {
  const char* refused[] = {
      "file:///etc/passwd",
      "javascript:alert(1)",
      "; rm -rf ~",
      "http://example.org/; rm -rf ~",
      "http://example.org/\"quoted\"",
      "https://example.org/`id`",
      "http://example.org/\nsecond",
      "http://",
      "http:///path",
      "mailto:someone@example.org",
      "--help",
      "",
  };
  for (const char* address : refused) EXPECT_FALSE(ui::open_address(address, "")) << address;
  // An opener started by mistake would write its log a little later, so checking at once could
  // miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(log_)) << "the opener was started";
  // The scheme is matched without regard to case.
  EXPECT_TRUE(ui::openable_address("HTTP://Example.org"));
}

TEST_F(RecordingOpener, ReportsWhenTheOpenerCannotStart) {
  // Here the program exists but the working folder does not; below it is the program that is
  // missing.
  EXPECT_FALSE(ui::open_address("https://example.org", (dir_ / "missing").string()));
  ui::set_opener_program((dir_ / "no-such-program").string());
  EXPECT_FALSE(ui::open_address("https://example.org", ""));
}

}  // namespace
