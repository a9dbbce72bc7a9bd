# The manual pages say what the programs and the documents say: the options of each page are
# those of the program's usage text, and every message a page quotes under DIAGNOSTICS is in
# the README or a document of docs/ word for word. (The exit codes need no check: the pages
# take them from docs/using.md when they are made.) Arguments: MAN_DIR, BIN_DIR, SOURCE_DIR.
cmake_policy(SET CMP0007 NEW)  # a program without arguments for its usage text is an empty item
file(GLOB documents ${SOURCE_DIR}/README.md ${SOURCE_DIR}/docs/*.md)
set(readme "")
foreach(document IN LISTS documents)
  file(READ ${document} text)
  string(APPEND readme "${text}\n")
endforeach()
string(REGEX REPLACE "[ \n]+" " " readme "${readme}")

# program, then the arguments that make it print its usage text
set(programs quorvel "" unquorvel "" huffman "" mktext "--help")
# Options a program takes that its usage text, the original's own, does not list.
set(unlisted_quorvel --help --version)
while(programs)
  list(POP_FRONT programs program usage_args)
  execute_process(COMMAND ${BIN_DIR}/${program} ${usage_args} OUTPUT_VARIABLE usage
                  ERROR_VARIABLE usage WORKING_DIRECTORY ${MAN_DIR})
  string(REPLACE "[" " " usage "${usage}")  # "[" would hold list items together
  string(REGEX MATCHALL " (/[a-z]|--?[a-z][a-z-]*)" found "${usage}")
  set(usage_options "")
  foreach(option IN LISTS found)
    string(SUBSTRING "${option}" 1 -1 option)
    list(APPEND usage_options ${option})
  endforeach()
  list(APPEND usage_options ${unlisted_${program}})
  list(REMOVE_DUPLICATES usage_options)
  list(SORT usage_options)

  file(READ ${MAN_DIR}/${program}.1 page)
  # Semicolons separate the items of CMake lists; the page's own are kept aside meanwhile.
  string(REPLACE ";" "@SEMICOLON@" page "${page}")
  string(REGEX MATCH "\n\\.SH OPTIONS(\n.*)" options "${page}")
  string(REGEX REPLACE "\n\\.SH [^\n]*\n.*" "" options "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\n\\.TP\n[^\n]*" items "${options}")
  set(page_options "")
  foreach(item IN LISTS items)
    string(REPLACE "\\-" "-" item "${item}")
    string(REGEX MATCHALL "(/[a-z]|--?[a-z][a-z-]*)" names "${item}")
    list(APPEND page_options ${names})
  endforeach()
  list(REMOVE_DUPLICATES page_options)
  list(SORT page_options)
  if(NOT usage_options STREQUAL page_options)
    message(SEND_ERROR "${program}: the usage text has the options [${usage_options}], "
                       "the manual page [${page_options}]")
  endif()

  string(REGEX MATCH "\n\\.SH DIAGNOSTICS(\n.*)" diagnostics "${page}")
  string(REGEX REPLACE "\n\\.SH [^\n]*\n.*" "" diagnostics "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\n\\.B \"[^\n]*\"" messages "${diagnostics}")
  foreach(message IN LISTS messages)
    string(REGEX REPLACE "^\n\\.B \"(.*)\"$" "\\1" message "${message}")
    string(REPLACE "\\e" "\\" message "${message}")
    string(REPLACE "\\-" "-" message "${message}")
    string(REPLACE "\\(dq" "\"" message "${message}")
    string(REPLACE "@SEMICOLON@" ";" message "${message}")
    string(FIND "${readme}" "`${message}`" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${program}.1 quotes a message neither the README nor docs/ does: ${message}")
    endif()
  endforeach()
endwhile()
