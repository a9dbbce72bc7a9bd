# Makes a sample afresh from its source text with ti92tool and requires the bundled file to be
# the same bytes. Arguments: TOOL, NAME, SOURCE, SAMPLE, OUT.
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} make ${OUT} ${NAME} INPUT_FILE ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ti92tool make failed on ${SOURCE}: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SAMPLE} ${OUT} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${SAMPLE} is not what ti92tool makes from ${SOURCE} (see ${OUT}): "
                      "remake it with samples/remake.sh")
endif()
