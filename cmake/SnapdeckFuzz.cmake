# Fuzz targets. Each target is one LLVMFuzzerTestOneInput in a file of its own, built twice:
# as a plain replay program (with FuzzReplay.cpp as its main) that a ctest runs over the
# target's seeds and regression inputs, and, with SNAPDECK_FUZZ, as a libFuzzer program.
# SNAPDECK_FUZZ needs clang and a build directory of its own (scripts/fuzz.sh makes one): it
# instruments the whole build for coverage with AddressSanitizer and UndefinedBehaviorSanitizer.
if(SNAPDECK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SNAPDECK_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# snapdeck_add_fuzzer(NAME SOURCES a.cpp LIBS lib...): NAME_replay always (ctest
# "fuzz_replay.NAME" replays tests/data/fuzz/NAME/seeds and .../regressions), NAME_fuzzer
# with SNAPDECK_FUZZ.
function(snapdeck_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/data/fuzz/${name})
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplay.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  if(BUILD_TESTING)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name}_replay ${corpus}/seeds ${corpus}/regressions)
  endif()
  if(SNAPDECK_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
