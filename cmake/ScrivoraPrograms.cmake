# The programs in apps/: their version (the project's), and where `cmake --install` puts
# them and the desktop files that come with them (GNU install directories).
include(GNUInstallDirs)

# Where the installed editor looks for the control's library, relative to the prefix.
set(SCRIVORA_OCX_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/scrivora" CACHE STRING
    "Folder (under the prefix) of the installed kelvane.ocx that the editor hosts")
# Private modules of the programs (the converter's box module).
set(SCRIVORA_PROGRAM_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/scrivora" CACHE STRING
    "Folder (under the prefix) of the programs' private modules")

# The path from the installed programs' folder to a folder under the prefix.
function(scrivora_path_from_bindir out folder)
  file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
       "${CMAKE_INSTALL_PREFIX}/${folder}")
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# scrivora_program(target): a program of the project, with --version from the project's
# version, installed into bin.
function(scrivora_program target)
  target_compile_definitions(${target} PRIVATE SCRIVORA_VERSION="${PROJECT_VERSION}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# scrivora_program_help_test(target): --version and --help exit 0 and answer on standard
# output (the test sends standard error elsewhere, so a message there does not count).
function(scrivora_program_help_test target)
  foreach(option --version --help)
    add_test(NAME ${target}${option}
      COMMAND sh -c "out=$(\"$0\" \"$1\" 2>/dev/null) && test -n \"$out\" && printf '%s\\n' \"$out\""
              $<TARGET_FILE:${target}> ${option})
  endforeach()
  set_tests_properties(${target}--version PROPERTIES
    PASS_REGULAR_EXPRESSION "${PROJECT_VERSION}")
endfunction()
