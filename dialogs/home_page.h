// The developer's home page that the about box's link opens, and how it is opened.
// The address is a setting: SCRIVORA_HOME_PAGE in the environment when it is set and not
// empty, else the value "HomePage" of the class's registry key (CLSID\{...}), else the
// build's default (CMake option SCRIVORA_HOME_PAGE_DEFAULT).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace scrivora {

std::string home_page_address();
// The folder that holds the library file this code was loaded from.
std::string library_folder();

// Opens an address in a working folder; the result is ignored by the about box.
using AddressOpener =
    std::function<bool(std::string_view address, std::string_view working_folder)>;
// Replaces ui::open_address for the calling thread (tests record the calls); an empty
// function restores it.
void set_address_opener(AddressOpener opener);
bool open_home_page();

}  // namespace scrivora
