# One line to add a test: snapdeck_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [LABELS x11])
# builds a GoogleTest executable and registers each of its tests with ctest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(snapdeck_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    SNAPDECK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SNAPDECK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # An empty property value would swallow the next property's name, so each is added only
  # when given.
  set(props "")
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# A test that needs a real X server: links the Xvfb harness (tests/harness/XServer.h) and is
# labelled x11. Each test starts a server of its own, so these run in parallel like the rest.
function(snapdeck_add_x11_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  snapdeck_add_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} snapdeck_xserver
    LABELS x11 ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# A test that needs a real Wayland compositor: links the headless sway harness
# (tests/harness/SwayServer.h) and is labelled wayland. Each test starts a sway of its own.
function(snapdeck_add_wayland_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  snapdeck_add_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} snapdeck_sway
    LABELS wayland ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()
