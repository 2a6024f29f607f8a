# The Windows flavour: the same sources, cross-built with mingw-w64 into kelvane.ocx and
# .exe files that need nothing beyond the system's own DLLs. The platform's runtime
# (oleaut32, ole32, advapi32's registry, user32, the national-language functions of
# kernel32) replaces our Linux stand-ins; platform/windows holds the code over it.
set(SCRIVORA_BUILD_QT OFF CACHE BOOL "" FORCE)
set(SCRIVORA_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(SCRIVORA_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
set(SCRIVORA_SANITIZE OFF CACHE BOOL "" FORCE)

# Symbol visibility does not exist in PE files (the exports go by a module definition
# file); GCC would report each visibility attribute that the Linux build's shared libraries use.
add_compile_options(-Wno-attributes)
# Unicode entry points of the system, its newer APIs (LCMapStringEx ...), and no min/max.
add_compile_definitions(UNICODE _UNICODE WINVER=0x0601 _WIN32_WINNT=0x0601 NOMINMAX)
# The C++ runtime, libgcc and winpthread are linked in, so the files need only the system's.
add_link_options(-static -static-libgcc -static-libstdc++)

# What the Linux build takes from libraries the system provides here: the text services
# (ICU there) are kernel32's national-language functions, the screen's fonts (fontconfig)
# come from gdi32. The targets keep the folders' link lines as they are.
add_library(scrivora_system_text INTERFACE)
add_library(ICU::uc ALIAS scrivora_system_text)
add_library(ICU::i18n ALIAS scrivora_system_text)
add_library(scrivora_system_fonts INTERFACE)
target_link_libraries(scrivora_system_fonts INTERFACE gdi32)
add_library(PkgConfig::FONTCONFIG ALIAS scrivora_system_fonts)

# nlohmann-json is header-only: its Debian headers are used through a folder that holds
# nothing else, so no other header of the build machine can reach the cross compiler.
set(json_root ${CMAKE_BINARY_DIR}/third_party/json)
file(MAKE_DIRECTORY ${json_root})
file(CREATE_LINK /usr/include/nlohmann ${json_root}/nlohmann SYMBOLIC)
add_library(scrivora_json INTERFACE)
target_include_directories(scrivora_json SYSTEM INTERFACE ${json_root})
add_library(nlohmann_json::nlohmann_json ALIAS scrivora_json)

# GoogleTest from Debian's source package, built for the target.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# (Its own CMake names the targets GTest::gtest, GTest::gtest_main ... as find_package does.)

# The test folders that build here (see tests/CMakeLists.txt), and the test sources that
# check Linux's own pieces: files' permissions and links, the desktop opener, fontconfig,
# ICU itself (tests/windows checks the system's converters), LibreOffice as a peer, our
# registry file (the about box's registered home page).
set(SCRIVORA_WINDOWS_TEST_FOLDERS
  arrange caret commdlg container control dialogs dispatch documents font forms richtext
  typelib_windows ui windows)
set(SCRIVORA_WINDOWS_SKIPPED_TEST_SOURCES
  files_test.cpp interop_test.cpp rtf_code_page_test.cpp arrangement_switches_test.cpp
  open_address_test.cpp screen_fonts_test.cpp about_box_test.cpp)

# Runs after every folder: the zip of kelvane.ocx.
function(scrivora_windows_finish)
  if(NOT TARGET kelvane)
    return()
  endif()
  set(zip ${CMAKE_BINARY_DIR}/kelvane-${PROJECT_VERSION}-win64.zip)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip $<TARGET_FILE_NAME:kelvane>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:kelvane>
    DEPENDS kelvane
    COMMENT "Zip of kelvane.ocx")
  add_custom_target(zip DEPENDS ${zip})
endfunction()
