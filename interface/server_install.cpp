// DllInstall, the optional export through which the system's registration tool registers
// a server for one user: `regsvr32 /n /i:user kelvane.ocx` (and /u to remove it). Any
// other command line registers for the machine, as DllRegisterServer does.
#include <string_view>

#include "interface/registration.h"

using namespace ole;

SCRIVORA_EXPORT HRESULT DllInstall(BOOL install, LPCOLESTR command_line) {
  std::u16string_view command = command_line ? std::u16string_view(command_line) : u"";
  auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  };
  std::u16string folded;
  for (char16_t c : command) folded += lower(c);
  const RegistrationScope scope =
      folded == u"user" ? RegistrationScope::User : RegistrationScope::Machine;
  return kelvane::update_server(
      scope, install ? kelvane::Registration::Register : kelvane::Registration::Unregister);
}
