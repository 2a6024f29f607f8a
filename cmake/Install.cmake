# Install rules: the public runtime libscrivora-ole.so in the library folder; kelvane.ocx
# and the private libraries it needs in <libdir>/scrivora, found through $ORIGIN run paths;
# the programs; the public headers, the CMake package and the pkg-config file.
#
# Components (one Debian package each, see cmake/Packaging.cmake):
#   runtime  libscrivora-ole.so.N
#   control  kelvane.ocx, its private libraries, the Qt widget library and the programs
#   dev      headers, the libscrivora-ole.so link, CMake package, pkg-config file, docs
#   python   the Python module
include(CMakePackageConfigHelpers)

# $ORIGIN-relative run paths from one installed folder to others.
function(scrivora_origin_rpath out from)
  set(paths)
  foreach(to ${ARGN})
    file(RELATIVE_PATH rel /${from} /${to})
    string(REGEX REPLACE "/$" "" rel "${rel}")
    if(rel STREQUAL "")
      list(APPEND paths "$ORIGIN")
    else()
      list(APPEND paths "$ORIGIN/${rel}")
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

scrivora_origin_rpath(private_rpath ${SCRIVORA_PRIVATE_LIBDIR}
  ${SCRIVORA_PRIVATE_LIBDIR} ${CMAKE_INSTALL_LIBDIR})
scrivora_origin_rpath(program_rpath ${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_LIBDIR} ${SCRIVORA_PRIVATE_LIBDIR})
scrivora_origin_rpath(public_rpath ${CMAKE_INSTALL_LIBDIR} ${SCRIVORA_PRIVATE_LIBDIR})

# ---- The runtime ----
if(TARGET scrivora_ole)
  install(TARGETS scrivora_ole EXPORT ScrivoraTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  install(DIRECTORY ${SCRIVORA_SDK_INCLUDE_DIR}/scrivora
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  install(EXPORT ScrivoraTargets NAMESPACE Scrivora:: DESTINATION ${SCRIVORA_CMAKEDIR}
    COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ScrivoraConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ScrivoraConfig.cmake INSTALL_DESTINATION ${SCRIVORA_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/ScrivoraConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/ScrivoraConfig.cmake
    ${PROJECT_BINARY_DIR}/ScrivoraConfigVersion.cmake
    DESTINATION ${SCRIVORA_CMAKEDIR} COMPONENT dev)
  # The pc file names the prefix it is installed under, so it is written at install time.
  install(CODE "
    set(CMAKE_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/scrivora-ole.pc.in\"
      \"${PROJECT_BINARY_DIR}/install-pc/scrivora-ole.pc\" @ONLY)
    file(INSTALL \"${PROJECT_BINARY_DIR}/install-pc/scrivora-ole.pc\"
      DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")"
    COMPONENT dev)
endif()

# ---- The Qt widget ----
if(TARGET scrivora_qt_widget)
  set_property(TARGET scrivora_qt_widget PROPERTY INSTALL_RPATH "${public_rpath}")
  install(TARGETS scrivora_qt_widget EXPORT ScrivoraQtTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT control NAMELINK_COMPONENT dev)
  install(EXPORT ScrivoraQtTargets NAMESPACE Scrivora:: DESTINATION ${SCRIVORA_CMAKEDIR}
    COMPONENT dev)
endif()

# ---- The control and its private libraries ----
foreach(private scrivora_richtext scrivora_ui scrivora_fileio kelvane)
  if(TARGET ${private})
    set_property(TARGET ${private} PROPERTY INSTALL_RPATH "${private_rpath}")
    install(TARGETS ${private} LIBRARY DESTINATION ${SCRIVORA_PRIVATE_LIBDIR} COMPONENT control)
  endif()
endforeach()

# ---- Programs ----
foreach(program scrivpad scrivora-reg scrivora-demo)
  if(TARGET ${program})
    set_property(TARGET ${program} PROPERTY INSTALL_RPATH "${program_rpath}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT control)
  endif()
endforeach()
# The converter opens its box module beside its own file, so both live in the private
# folder and the program folder holds a link to the converter.
if(TARGET scrivora-convert)
  install(TARGETS scrivora-convert RUNTIME DESTINATION ${SCRIVORA_PRIVATE_LIBDIR}
    COMPONENT control)
  set_property(TARGET scrivora_convert_box PROPERTY INSTALL_RPATH "${private_rpath}")
  install(TARGETS scrivora_convert_box LIBRARY DESTINATION ${SCRIVORA_PRIVATE_LIBDIR}
    COMPONENT control)
  file(RELATIVE_PATH convert_link /${CMAKE_INSTALL_BINDIR}
    /${SCRIVORA_PRIVATE_LIBDIR}/scrivora-convert)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"${convert_link}\" \"\${bin}/scrivora-convert\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/scrivora-convert -> ${convert_link}\")"
    COMPONENT control)
endif()

# ---- Documentation ----
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/hosting.md
  ${PROJECT_SOURCE_DIR}/docs/reference.md DESTINATION ${SCRIVORA_DOCDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${SCRIVORA_DOCDIR}/examples
  COMPONENT dev)
