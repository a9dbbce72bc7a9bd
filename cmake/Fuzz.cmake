# Fuzz targets. Every build replays each target's seed corpus through a plain main, as a test.
# With QUORVEL_FUZZ=ON (clang only) the whole build is instrumented for libFuzzer and each target
# is also built as a libFuzzer binary NAME; scripts/fuzz.sh runs them.
option(QUORVEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QUORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUORVEL_FUZZ needs clang, for libFuzzer")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# quorvel_fuzz_target(NAME SOURCE CORPUS_DIR LIBRARIES...)
function(quorvel_fuzz_target name source corpus)
  add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz_replay_main.cc)
  target_link_libraries(${name}_replay PRIVATE ${ARGN})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${corpus})
  if(QUORVEL_FUZZ)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${name} ${corpus}\n")
  endif()
endfunction()

if(QUORVEL_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
endif()
