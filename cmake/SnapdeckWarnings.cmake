# The one place where warning flags are set: snapdeck_warn_every_target(), called once at the
# end of the root CMakeLists.txt, gives every library and program that the build defines the
# same flags, so a new target cannot be left without them.

# The flags of one target.
function(snapdeck_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wunused
                                           -Wimplicit-fallthrough
                                           $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
  # With clang, product code also writes out every narrowing and change of sign and uses only
  # C++ casts. Tests, benchmarks and fuzz targets are left out: their arithmetic is on small
  # sizes they choose themselves, and casts there would only hide what a check compares.
  # A target is product code when its first source is (the GIF oracles of tests/gif are defined
  # from the root, and so the folder that defines a target does not tell).
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  list(GET sources 0 first)
  cmake_path(ABSOLUTE_PATH first BASE_DIRECTORY ${dir})
  file(RELATIVE_PATH first ${PROJECT_SOURCE_DIR} ${first})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT first MATCHES "^(tests|bench|fuzz)/")
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
  endif()
  if(SNAPDECK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The flags of every target that compiles code, defined in Dir or a folder below it.
function(snapdeck_warn_every_target dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      snapdeck_warnings(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    snapdeck_warn_every_target(${subdir})
  endforeach()
endfunction()
