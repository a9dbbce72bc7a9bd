# cmake -DGENERATOR=program -DEXPECTED=file -P compare_output.cmake: fails unless the program
# prints the file's content.
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE made RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT made STREQUAL expected)
  message(FATAL_ERROR "${EXPECTED} is not what ${GENERATOR} prints: run it to make the file again")
endif()
