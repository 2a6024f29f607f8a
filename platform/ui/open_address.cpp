// Opening an address with the desktop's opener, spawned directly (never via a shell).
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/ui/opener.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace ui {

namespace {

std::mutex opener_mutex;
std::string opener = "xdg-open";

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The characters of an address: unreserved, reserved and the percent sign.
bool address_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

void set_opener_program(std::string program) {
  std::lock_guard lock(opener_mutex);
  opener = program.empty() ? "xdg-open" : std::move(program);
}

std::string opener_program() {
  std::lock_guard lock(opener_mutex);
  return opener;
}

bool openable_address(std::string_view address) {
  std::size_t rest = 0;
  if (starts_with_nocase(address, "http://"))
    rest = 7;
  else if (starts_with_nocase(address, "https://"))
    rest = 8;
  else
    return false;
  if (address.size() > 8192) return false;
  for (char c : address)
    if (!address_char(c)) return false;
  const std::size_t host_end = address.find_first_of("/?#", rest);
  return (host_end == std::string_view::npos ? address.size() : host_end) > rest;
}

bool open_address(std::string_view address, std::string_view working_folder) {
  if (!openable_address(address)) return false;
  const std::string program = opener_program();
  std::string arg(address);
  std::string folder(working_folder);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The opener runs on its own; reap it when it ends so it leaves no zombie behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace ui
