# Debian packages by CPack, one per install component: `cpack -G DEB` in the build folder.
#   scrivora          the control, its private libraries, the Qt widget library, the programs;
#                     its maintainer scripts register the control for all users and remove the
#                     registration when the package is removed
#   libscrivora-ole1  the runtime
#   libscrivora-dev   headers, CMake package, pkg-config file, docs and examples
#   python3-scrivora  the Python module
set(CPACK_PACKAGE_NAME scrivora)
set(CPACK_PACKAGE_VENDOR "The Scrivora developers")
set(CPACK_PACKAGE_CONTACT "The Scrivora developers <scrivora@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rich-text editing control with an automation interface")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime control dev python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(SCRIVORA_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# shlibs files for the packages with public libraries, and the ldconfig trigger below.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/platform/richtext ${PROJECT_BINARY_DIR}/platform/ui
  ${PROJECT_BINARY_DIR}/platform/fileio ${PROJECT_BINARY_DIR}/platform/ole
  ${PROJECT_BINARY_DIR}/platform/qt)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://scrivora.example.org/")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libscrivora-ole${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Scrivora automation runtime\n The runtime that hosts of the Scrivora control load: BSTR, VARIANT and\n their conversions, the registry, the class loader, type libraries and\n late-bound calls.")

set(CPACK_DEBIAN_CONTROL_PACKAGE_NAME scrivora)
set(CPACK_DEBIAN_CONTROL_PACKAGE_SECTION editors)
set(CPACK_COMPONENT_CONTROL_DEPENDS runtime)
set(CPACK_COMPONENT_CONTROL_DESCRIPTION
  "Scrivora rich-text control, the scrivpad editor and tools\n The in-process automation server kelvane.ocx (the Scrivora control), the\n Qt widget that hosts it, the editor scrivpad, the converter\n scrivora-convert and the registration tool scrivora-reg. The control is\n registered for all users.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libscrivora-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime control)
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Scrivora SDK: headers, CMake package and pkg-config file\n <scrivora/ole.h>, the generated <scrivora/kelvane.h> and\n <scrivora/qt_widget.h>, find_package(Scrivora), scrivora-ole.pc, the\n reference, the hosting guide and examples.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-scrivora)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3")
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
  "Python module to script the Scrivora control\n scrivora.Dispatch(\"kelvane.Scrivora\") and DispatchWithEvents over the\n Scrivora automation runtime, through ctypes.")

# The maintainer scripts of the control's package.
set(SCRIVORA_OCX ${CPACK_PACKAGING_INSTALL_PREFIX}/${SCRIVORA_PRIVATE_LIBDIR}/kelvane.ocx)
set(control_scripts)
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${script}.in
    ${PROJECT_BINARY_DIR}/debian/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  list(APPEND control_scripts ${PROJECT_BINARY_DIR}/debian/${script})
endforeach()
# Both packages with a public library let ldconfig run once the packages are in.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_CONTROL_PACKAGE_CONTROL_EXTRA ${control_scripts} ${PROJECT_BINARY_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

# Each package's copyright and changelog, as Debian packages carry them.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
  ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component runtime control dev python)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(dir ${PROJECT_BINARY_DIR}/debian/${package})
  file(WRITE ${dir}/changelog.Debian
    "${package} (${SCRIVORA_DEB_VERSION}) unstable; urgency=medium\n\n"
    "  * Built from the Scrivora sources.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9nf ${dir}/changelog.Debian)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
