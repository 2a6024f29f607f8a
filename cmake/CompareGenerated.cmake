# Fails when a committed generated file differs from what the build generates.
#   cmake -DGENERATED=... -DCOMMITTED=... -P CompareGenerated.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GENERATED} ${COMMITTED}
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is stale: the build made ${GENERATED}; copy it over the "
                      "committed one and commit it.")
endif()
