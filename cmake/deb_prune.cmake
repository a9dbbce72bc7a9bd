# CPack's last step before it packs the Debian package (CPACK_PRE_BUILD_SCRIPTS, see
# Package.cmake): in the staged tree, the programs are stripped of .comment and .note (the
# compiler's name; `strip` keeps them) and the licence goes, as the package has it as its
# copyright already.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(file MATCHES "/usr/bin/[^/]+$")
    execute_process(COMMAND strip --strip-unneeded --remove-section=.comment
                            --remove-section=.note "${file}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(file MATCHES "/usr/share/doc/quorvel/LICENSE$")
    file(REMOVE "${file}")
  endif()
endforeach()
