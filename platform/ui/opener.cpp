// The opener's settings and the addresses it is given, on every system.
#include "platform/ui/opener.h"

#include <cctype>
#include <mutex>
#include <string>
#include <string_view>

namespace ui {

namespace {

std::mutex opener_mutex;
// The desktop's opener on Linux; on Windows the shell opens an address with the program
// the user chose for it, so no program is named.
#if defined(_WIN32)
constexpr char DefaultOpener[] = "";
#else
constexpr char DefaultOpener[] = "xdg-open";
#endif
std::string opener = DefaultOpener;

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
  opener = program.empty() ? DefaultOpener : std::move(program);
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

}  // namespace ui
