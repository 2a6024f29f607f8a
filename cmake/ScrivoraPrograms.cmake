# The programs in apps/: their version (the project's), and where `cmake --install` puts
# them and the desktop files that come with them (GNU install directories).
include(GNUInstallDirs)

# The path from the installed programs' folder to a folder under the prefix.
function(scrivora_path_from_bindir out folder)
  file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
       "${CMAKE_INSTALL_PREFIX}/${folder}")
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# scrivora_program(target): a program of the project, with --version from the project's
# version. Where it is installed, and its run path there, is cmake/Install.cmake's.
function(scrivora_program target)
  target_compile_definitions(${target} PRIVATE SCRIVORA_VERSION="${PROJECT_VERSION}")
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

# scrivora_manual(name): docs/man/<name>.1.in with the project's version, installed as a
# section 1 manual page.
function(scrivora_manual name)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.1.in ${page} @ONLY)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  find_program(GROFF groff)
  if(GROFF)
    add_test(NAME manual_${name}_formats_cleanly COMMAND ${GROFF} -man -ww -z ${page})
    set_tests_properties(manual_${name}_formats_cleanly PROPERTIES
      FAIL_REGULAR_EXPRESSION "warning|error")
  endif()
endfunction()
