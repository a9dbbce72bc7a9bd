# cmake -DSIZE=m68k-linux-gnu-size -DDIR=<the kit's m68k builds> -P cost.cmake
# Prints the kit's cost on the 68000, the whole kit and the order-0 methods alone, each with a
# 32-bit and a 16-bit int (-mshort), and fails when any grows past its ceiling: code (.text), the
# state block, and the deepest stack from a call into the kit (the frames that -fstack-usage
# gives along the deepest path of -fcallgraph-info, and 4 bytes of return address a call). The
# built-in constants (.rodata) are counted apart.
#
# The targets: order-0 methods 2 KB of code, 600 bytes of state, 128 bytes of stack; the whole
# kit 4 KB of code and the state that the format's bound for a viewer allows (3,879 bytes). The
# kit misses some (calc/README.md says by how much and why): their ceilings here are today's
# figures, so that growth still shows. The builds with a 16-bit int have the same targets.
set(ceilings_order0 "code 4182 state 600 stack 216")
set(ceilings_whole "code 7470 state 3879 stack 352")
set(ceilings_order0-int16 "code 4264 state 600 stack 196")
set(ceilings_whole-int16 "code 7698 state 3879 stack 344")
set(targets_order0 "code 2048 state 600 stack 128")
set(targets_whole "code 4096 state 3879 stack -")
set(targets_order0-int16 ${targets_order0})
# The viewer's core (its target 1.5 KB of code; the stack, its share above the kit's deepest):
# today's figures.
set(view_ceilings_order0 "code 2834 state 748 stack 248")
set(view_ceilings_whole "code 2918 state 1096 stack 364")
set(view_ceilings_order0-int16 "code 2856 state 748 stack 250")
set(view_ceilings_whole-int16 "code 2950 state 1096 stack 364")
set(targets_whole-int16 ${targets_whole})

function(section_size object section out)
  execute_process(COMMAND ${SIZE} -A ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT sections MATCHES "\n\\${section} +([0-9]+)")
    message(FATAL_ERROR "no ${section} in ${object}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The deepest stack from a call into the kit (or, with `entries` qv_view_, into the viewer's
# core, the kit's frames below it), and a line for each entry point.
function(deepest_stack ci out report_out)
  set(entries ${ARGN})
  if(NOT entries)
    set(entries qv_)
  endif()
  set(lines "")
  foreach(file IN LISTS ci)
    file(STRINGS ${file} more)
    list(APPEND lines ${more})
  endforeach()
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
  # The grammar loop in the 68000's instructions (qv_m68k.S), which GCC sees as a call only: the
  # eleven registers it keeps, its 52 bytes of locals and its return address (100 bytes), and
  # below them its call of take_reference at a reference (a0 and a1 kept, three arguments).
  set(depth_qv_expand_m68k 100)
  set(asm_reference "")
  foreach(id IN LISTS nodes)
    if(name_${id} STREQUAL "take_reference")
      set(asm_reference ${id})
    endif()
  endforeach()
  # Each function: its frame and return address, and its deepest callee; no recursion, so as
  # many rounds as functions settle it.
  foreach(id IN LISTS nodes)
    math(EXPR depth_${id} "${frame_${id}} + 4")
  endforeach()
  foreach(round IN LISTS nodes)
    if(asm_reference)
      math(EXPR depth_qv_expand_m68k "100 + 20 + ${depth_${asm_reference}}")
    endif()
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
    if(name_${id} MATCHES "^${entries}")
      string(APPEND report " ${name_${id}} ${depth_${id}},")
      if(depth_${id} GREATER stack)
        set(stack ${depth_${id}})
      endif()
    endif()
  endforeach()
  set(${out} ${stack} PARENT_SCOPE)
  set(${report_out} ${report} PARENT_SCOPE)
endfunction()

set(failed FALSE)
foreach(build IN ITEMS order0 whole order0-int16 whole-int16)
  set(dir ${DIR}/${build})
  section_size(${dir}/qv.o .text code)
  section_size(${dir}/qv.o .rodata constants)
  section_size(${dir}/state_size.o .rodata state)
  deepest_stack(${dir}/qv.ci stack report)
  message("${build}: code ${code} bytes, constants ${constants} bytes, state ${state} bytes, "
          "deepest stack ${stack} bytes (${report} )\n"
          "  ceilings: ${ceilings_${build}}; targets: ${targets_${build}}")
  string(REPLACE " " ";" ceilings "${ceilings_${build}}")
  list(GET ceilings 1 max_code)
  list(GET ceilings 3 max_state)
  list(GET ceilings 5 max_stack)
  if(code GREATER max_code OR state GREATER max_state OR stack GREATER max_stack)
    set(failed TRUE)
  endif()
  # The viewer's core (qv_view.c): its code and block, and its deepest stack with the kit's.
  section_size(${dir}/qv_view.o .text view_code)
  section_size(${dir}/qv_view.o .rodata view_constants)
  section_size(${dir}/qv_view.o .rodata.str1.1 view_words)
  section_size(${dir}/view_size.o .rodata view_state)
  deepest_stack("${dir}/qv_view.ci;${dir}/qv.ci" view_stack view_report qv_view_)
  math(EXPR view_constants "${view_constants} + ${view_words}")
  math(EXPR view_share "${view_stack} - ${stack}")
  message("  the viewer's core: code ${view_code} bytes, constants ${view_constants} bytes, "
          "qv_view ${view_state} bytes, deepest stack ${view_stack} bytes, ${view_share} above "
          "the kit's (${view_report} )\n"
          "  ceilings: ${view_ceilings_${build}}")
  string(REPLACE " " ";" ceilings "${view_ceilings_${build}}")
  list(GET ceilings 1 max_code)
  list(GET ceilings 3 max_state)
  list(GET ceilings 5 max_stack)
  if(view_code GREATER max_code OR view_state GREATER max_state OR view_share GREATER max_stack)
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the kit is past a ceiling")
endif()
