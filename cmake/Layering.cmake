# Each library shows its users its own folder's headers and no others: quorvel_headers(TARGET
# FOLDER) gives TARGET the include path build/headers/FOLDER, which holds only a link FOLDER to
# the source folder, so that `#include "FOLDER/x.h"` works in TARGET and in whatever links it,
# and an include of a folder whose library a target does not link fails to build. The floors
# of the house are thus kept by the build: a library can only include what it links.
function(quorvel_headers target folder)
  set(dir ${PROJECT_BINARY_DIR}/headers/${folder})
  if(NOT EXISTS ${dir}/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
