// Opening an address: through the shell's handler for it (shell32), or with the program
// that set_opener_program named, started directly with the address as its one argument.
#include <string>
#include <string_view>

#include "platform/ole/bstr.h"
#include "platform/ui/opener.h"
#include "platform/ui/ui.h"
#include "platform/windows/win32.h"

namespace ui {
namespace {

std::wstring wide(std::string_view utf8) {
  const std::u16string s = ole::from_utf8(utf8);
  return std::wstring(win32::wide(s.c_str()), s.size());
}

}  // namespace

bool open_address(std::string_view address, std::string_view working_folder) {
  if (!openable_address(address)) return false;
  const std::wstring target = wide(address), folder = wide(working_folder);
  const std::string program = opener_program();
  if (program.empty()) {
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr,
                      folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }
  // An openable address holds no quote or space, so quoting the program is enough.
  std::wstring command = L"\"" + wide(program) + L"\" " + target;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace ui
