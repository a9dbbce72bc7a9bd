# The project's warnings, on an interface target that every target of the build links (see
# quorvel_link_warnings below), so that no target is built without them. Warnings are errors
# only with QUORVEL_WERROR=ON (CI and the README's commands): someone who builds the package
# with a newer compiler gets its new warnings as warnings, not as a failed build.
option(QUORVEL_WERROR "Treat compiler warnings as errors" OFF)

add_library(quorvel_warnings INTERFACE)
target_compile_options(quorvel_warnings INTERFACE -Wall -Wextra -Wpedantic
                                                  $<$<BOOL:${QUORVEL_WERROR}>:-Werror>)

# Links quorvel_warnings into every target built from `dir` and the directories below it.
function(quorvel_link_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE quorvel_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quorvel_link_warnings(${subdir})
  endforeach()
endfunction()
