# cmake -DSIZE=m68k-linux-gnu-size -DDIR=<the kit's m68k build> -P cost.cmake
# Prints the kit's cost on the 68000 and fails when it grows past the targets: code (.text),
# the state block, and the deepest stack from a call into the kit (the frames that
# -fstack-usage gives along the deepest path of -fcallgraph-info, and 4 bytes of return
# address a call). The built-in model's constants (.rodata) are counted apart.
# The order-0 kit's targets are 2 KB of code, 600 bytes of state and 128 bytes of stack. The
# code is above its target (calc/README.md says by how much and why): its ceiling here is the
# size it has today, so that growth still shows.
set(max_code 2700)
set(max_state 600)
set(max_stack 128)

function(section_size object section out)
  execute_process(COMMAND ${SIZE} -A ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT sections MATCHES "\n\\${section} +([0-9]+)")
    message(FATAL_ERROR "no ${section} in ${object}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

section_size(${DIR}/qv.o .text code)
section_size(${DIR}/qv.o .rodata constants)
section_size(${DIR}/state_size.o .rodata state)

file(STRINGS ${DIR}/qv.ci lines)
set(nodes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^node: { title: \"([^\"]+)\" label: \"([^\\]+)\\\\n[^\"]*\\\\n([0-9]+) bytes")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" id)
    list(APPEND nodes ${id})
    set(frame_${id} ${CMAKE_MATCH_3})
    set(name_${id} ${CMAKE_MATCH_2})
    set(calls_${id} "")
  elseif(line MATCHES "^edge: { sourcename: \"([^\"]+)\" targetname: \"([^\"]+)\"")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" from)
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" to)
    list(APPEND calls_${from} ${to})
  endif()
endforeach()
# Depth of each function: its frame and return address, and its deepest callee; no recursion,
# so as many rounds as functions settle it.
foreach(id IN LISTS nodes)
  math(EXPR depth_${id} "${frame_${id}} + 4")
endforeach()
foreach(round IN LISTS nodes)
  foreach(id IN LISTS nodes)
    set(deepest 0)
    foreach(callee IN LISTS calls_${id})
      if(DEFINED depth_${callee} AND depth_${callee} GREATER deepest)
        set(deepest ${depth_${callee}})
      endif()
    endforeach()
    math(EXPR depth_${id} "${frame_${id}} + 4 + ${deepest}")
  endforeach()
endforeach()
set(stack 0)
set(report "")
foreach(id IN LISTS nodes)
  if(name_${id} MATCHES "^qv_")
    string(APPEND report "  ${name_${id}}: ${depth_${id}} bytes of stack\n")
    if(depth_${id} GREATER stack)
      set(stack ${depth_${id}})
    endif()
  endif()
endforeach()

message("code (.text): ${code} bytes (at most ${max_code}; the target is 2048)\n"
        "built-in constants (.rodata): ${constants} bytes\n"
        "state block: ${state} bytes (target at most ${max_state})\n"
        "deepest stack: ${stack} bytes (target at most ${max_stack})\n${report}")
if(code GREATER max_code OR state GREATER max_state OR stack GREATER max_stack)
  message(FATAL_ERROR "the kit is past a target")
endif()
