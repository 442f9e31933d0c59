# The one place where warning flags are set. Every target of the project calls
# snapdeck_warnings(target) once.
function(snapdeck_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Wunused -Wimplicit-fallthrough)
  # With clang, product code also writes out every narrowing and change of sign and uses only
  # C++ casts. Tests, benchmarks and fuzz targets are left out: their arithmetic is on small
  # sizes they choose themselves, and casts there would only hide what a check compares.
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT dir MATCHES "^(tests|bench|fuzz)(/|$)")
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
  endif()
  if(SNAPDECK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
