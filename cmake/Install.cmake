# What `cmake --install` puts where (GNUInstallDirs, under CMAKE_INSTALL_PREFIX and DESTDIR): the
# programs into bin/, a manual page each into share/man/man1/, the README, docs/ and the
# licence into share/doc/quorvel/. The installed programs need nothing of the source or build
# tree: the compressor is found by quorvel in the folder of the texts, the character set is the
# library's or built in.
include(GNUInstallDirs)

set(quorvel_programs quorvel unquorvel huffman_tool mktext)

if(WIN32)
  # The zip holds one folder: the programs beside a README and the licence in text form, with
  # the line ends of Windows.
  install(TARGETS ${quorvel_programs} RUNTIME DESTINATION .)
  foreach(doc README.md LICENSE)
    get_filename_component(stem ${doc} NAME_WE)
    file(READ ${PROJECT_SOURCE_DIR}/${doc} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/doc/${stem}.txt "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${doc})
    install(FILES ${PROJECT_BINARY_DIR}/doc/${stem}.txt DESTINATION .)
  endforeach()
  return()
endif()

install(TARGETS ${quorvel_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Each page made from man/NAME.1.in into build/man/NAME.1 (which the lint test reads), its exit
# codes from the table of docs/using.md under the heading given.
set(pages quorvel "### Exit codes" unquorvel "### Exit codes" huffman "### Exit codes of huffman"
          mktext "### Exit codes of mktext")
set(man_page_files "")
while(pages)
  list(POP_FRONT pages page heading)
  set(out ${PROJECT_BINARY_DIR}/man/${page}.1)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/man/${page}.1.in -DOUT=${out}
            -DDOC=${PROJECT_SOURCE_DIR}/docs/using.md "-DHEADING=${heading}"
            -DVERSION=${PROJECT_VERSION} -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_SOURCE_DIR}/docs/using.md
            ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
    COMMENT "Manual page ${page}.1")
  # Installed compressed, as man reads them and as Debian wants them.
  add_custom_command(
    OUTPUT ${out}.gz
    COMMAND gzip -9n -c ${out} > ${out}.gz
    DEPENDS ${out}
    VERBATIM)
  list(APPEND man_page_files ${out}.gz)
endwhile()
add_custom_target(man_pages ALL DEPENDS ${man_page_files})
install(FILES ${man_page_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")

# One completion script for the four programs, under each one's name where bash-completion looks
# (it loads share/bash-completion/completions/NAME when NAME is first completed).
foreach(program quorvel unquorvel huffman mktext)
  install(FILES completion/quorvel.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
