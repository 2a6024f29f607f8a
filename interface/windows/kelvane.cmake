# kelvane.ocx of the Windows build: the exports by a module definition file, the type
# library compiled by widl from the IDL that the Linux build generates from the surface's
# declaration (committed here, checked there), embedded as TYPELIB 1 with the version block
# and the toolbox bitmap by windres.
set(windows_dir ${CMAKE_CURRENT_SOURCE_DIR}/windows)
# widl's import files (oaidl.idl, ocidl.idl ...) and the automation library it imports.
find_path(SCRIVORA_WINE_IDL_DIR ocidl.idl PATHS /usr/include/wine/wine/windows NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
find_path(SCRIVORA_WINE_TLB_DIR stdole2.tlb
  PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT SCRIVORA_WINE_IDL_DIR OR NOT SCRIVORA_WINE_TLB_DIR)
  message(FATAL_ERROR "widl needs ocidl.idl and stdole2.tlb: install libwine-dev and wine64")
endif()

set(tlb ${CMAKE_CURRENT_BINARY_DIR}/kelvane.tlb)
add_custom_command(OUTPUT ${tlb}
  COMMAND ${SCRIVORA_WIDL} -I ${SCRIVORA_WINE_IDL_DIR} -L ${SCRIVORA_WINE_TLB_DIR}
          -t -o ${tlb} ${windows_dir}/kelvane.idl
  COMMAND ${CMAKE_COMMAND} -DIDL=${windows_dir}/kelvane.idl -DTLB=${tlb}
          -P ${PROJECT_SOURCE_DIR}/cmake/TypeLibGuid.cmake
  DEPENDS ${windows_dir}/kelvane.idl ${PROJECT_SOURCE_DIR}/cmake/TypeLibGuid.cmake
  COMMENT "Type library of kelvane.ocx")
add_custom_target(kelvane_tlb DEPENDS ${tlb})

add_library(kelvane MODULE server.cpp server_install.cpp class_factory.cpp
  ${windows_dir}/kelvane.rc ${windows_dir}/kelvane.def)
set_source_files_properties(${windows_dir}/kelvane.rc PROPERTIES
  OBJECT_DEPENDS "${tlb};${windows_dir}/toolbox.bmp")
target_include_directories(kelvane PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${windows_dir})
target_link_libraries(kelvane PRIVATE kelvane_surface scrivora_adapters scrivora::ole)
set_target_properties(kelvane PROPERTIES OUTPUT_NAME kelvane SUFFIX .ocx PREFIX "")
# The file that ships has no symbol table (the debugging build keeps it).
target_link_options(kelvane PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
add_dependencies(kelvane kelvane_tlb)
scrivora_target_defaults(kelvane)
