// The program that open_address starts ("xdg-open" on the Linux desktop; none on Windows,
// where the shell opens the address). Tests point it at
// a recording program to see exactly what would be started.
#pragma once

#include <string>
#include <string_view>

namespace ui {

void set_opener_program(std::string program);  // empty restores the default
std::string opener_program();

// Whether open_address would hand `address` on: http or https, a host, and only the
// characters an address may hold (no spaces, quotes or control characters).
bool openable_address(std::string_view address);

}  // namespace ui
