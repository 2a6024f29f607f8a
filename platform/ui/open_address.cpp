// Opening an address with the desktop's opener, spawned directly (never via a shell).
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <thread>

#include "platform/ui/opener.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace ui {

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
