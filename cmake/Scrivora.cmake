# Shared settings for the project's own targets: warnings (as errors for developers),
# optional sanitizers.

# Off by default so that a packager's compiler, newer or older than ours, cannot fail the
# build over a new warning; developers and CI switch it on.
option(SCRIVORA_WERROR "Treat compiler warnings in the project's own code as errors" OFF)

# The vptr check stays off: every interface pointer that crosses the automation ABI may be an
# object of a host in C, Python or any other language, a structure whose first member points
# at a table of functions and that has no C++ type information. Calling it is correct and
# the check would stop there.
if(SCRIVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# The runtime, the window-system seam, the engine and the file writer are shared libraries
# on Linux (one copy per process for the host and the controls it loads); on Windows they
# are linked into kelvane.ocx and each test program, which then need only the system's DLLs.
if(SCRIVORA_WINDOWS)
  set(SCRIVORA_SHARED_KIND STATIC)
else()
  set(SCRIVORA_SHARED_KIND SHARED)
endif()

function(scrivora_target_defaults target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${SCRIVORA_WERROR}>:-Werror>)
  # GCC 12's optimiser reports overlapping copies and uninitialised members inside
  # libstdc++'s own string code for ordinary concatenations and aggregates of strings; they
  # stay visible as warnings but do not fail the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=maybe-uninitialized)
  endif()
endfunction()

# scrivora_library(name SOURCES... [DEPS ...])
function(scrivora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  scrivora_target_defaults(${name})
endfunction()

# scrivora_test(name SOURCES... [DEPS ...]): one GoogleTest executable registered with CTest.
function(scrivora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(SCRIVORA_WINDOWS)
    list(REMOVE_ITEM ARG_SOURCES ${SCRIVORA_WINDOWS_SKIPPED_TEST_SOURCES})
    if(NOT ARG_SOURCES)
      return()
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  scrivora_target_defaults(${name})
  # Tests register servers into a registry file of the build tree, never the user's. (Qt
  # tests choose the offscreen platform themselves.)
  # The system registry of the machine stays out of them too.
  if(SCRIVORA_WINDOWS)
    target_compile_options(${name} PRIVATE
      -include ${PROJECT_SOURCE_DIR}/tests/support/posix_on_windows.h)
    # One test per program: listing the cases would run each .exe under Wine at build time.
    add_test(NAME ${name} COMMAND ${name})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
    "SCRIVORA_REGISTRY=${CMAKE_BINARY_DIR}/test-registry.txt;SCRIVORA_SYSTEM_REGISTRY=${CMAKE_BINARY_DIR}/no-system-registry.txt")
endfunction()
include(GoogleTest)

# Adds each listed sub-folder that has a CMakeLists.txt, in the order given.
macro(scrivora_add_folders)
  foreach(folder ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      add_subdirectory(${folder})
    endif()
  endforeach()
endmacro()

# Every sub-folder with a CMakeLists.txt, alphabetically (tests/, apps/, bench/).
macro(scrivora_add_all_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endmacro()
