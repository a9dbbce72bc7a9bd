# The packages, made by CPack from the install rules (cmake/Install.cmake): `make package` gives
# a Debian package from the Linux build, and a zip from the Windows build. Name, version and
# description are the project's (the top CMakeLists.txt).
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the QUORVEL developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "QUORVEL developers <quorvel@example.org>")
  # The dependencies are the libraries the programs are linked with, as dpkg-shlibdeps finds
  # them, not a list kept by hand.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "quorvel compresses calculator text files (.92t, one text variable each) so
that a text viewer on the calculator can show them in compressed form, giving
calculator memory back to its user. It runs its own Huffman coder, huffman,
on each text and rebuilds the file around the result, keeping the original as
a backup unless told not to.

unquorvel gives the original texts back byte for byte, or shows them as UTF-8.
mktext makes calculator text files from UTF-8 texts written on the computer.")
  # What Debian wants beside the docs of every package, in the package only: the licence as
  # copyright and a changelog of the version.
  set(deb_doc ${PROJECT_BINARY_DIR}/deb-doc)
  file(MAKE_DIRECTORY ${deb_doc})
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${deb_doc}/copyright COPYONLY)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${PROJECT_BINARY_DIR}/changelog
       "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Version ${PROJECT_VERSION}: see README.md.\n\n"
       " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  execute_process(COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/changelog
                  OUTPUT_FILE ${deb_doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  # Run on the staged files before they are packed: the programs lose the sections that only
  # name the compiler (strip keeps .comment), and the licence is the package's copyright alone.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_prune.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
       "if(CPACK_GENERATOR STREQUAL DEB)\n"
       "  set(CPACK_INSTALLED_DIRECTORIES \"${deb_doc};usr/${CMAKE_INSTALL_DOCDIR}\")\n"
       "endif()\n")
endif()
include(CPack)
