# Copies public headers into the SDK's include tree (OUTPUT_DIR), with their includes of
# the runtime's headers renamed to the installed form <scrivora/ole/NAME>, and, when
# UMBRELLA is given, writes that header including all of them.
# Run with -DSOURCE_DIR= -DOUTPUT_DIR= -DHEADERS=a.h;b.h [-DUMBRELLA=path -DINCLUDE_PREFIX=p]
function(write_if_changed path text)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
set(umbrella "// <scrivora/ole.h>: the automation runtime's ABI and its C++ client helpers.\n")
string(APPEND umbrella "// Generated from the runtime's headers at build time; do not edit.\n#pragma once\n\n")
foreach(header ${HEADERS})
  file(READ ${SOURCE_DIR}/${header} text)
  string(REPLACE "#include \"platform/ole/" "#include \"scrivora/ole/" text "${text}")
  write_if_changed(${OUTPUT_DIR}/${header} "${text}")
  string(APPEND umbrella "#include \"${INCLUDE_PREFIX}${header}\"\n")
endforeach()
if(UMBRELLA)
  write_if_changed(${UMBRELLA} "${umbrella}")
endif()
