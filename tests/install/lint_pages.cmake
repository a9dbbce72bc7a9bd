# Every manual page renders without a warning, by groff and by mandoc. Argument: PAGES, a list.
foreach(page IN LISTS PAGES)
  foreach(lint "groff;-ww;-man;-z" "mandoc;-Tlint")
    execute_process(COMMAND ${lint} ${page} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
      list(JOIN lint " " command)
      message(SEND_ERROR "${command} ${page} (status ${status}):\n${out}")
    endif()
  endforeach()
endforeach()
