# Shared compile settings and helpers for every target of the project.

# The warning set of every target of the project, dictate's included.
add_library(vorn_warnings INTERFACE)
# Designated initializers leave fields at their defaults on purpose.
target_compile_options(vorn_warnings INTERFACE
  -Wall -Wextra -Wshadow -Woverloaded-virtual -Werror -Wno-missing-field-initializers)

add_library(vorn_options INTERFACE)
target_link_libraries(vorn_options INTERFACE vorn_warnings)
target_include_directories(vorn_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(VORN_SANITIZE)
  set(vorn_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${vorn_san})
  add_link_options(${vorn_san})
endif()

# vorn_library(NAME SOURCES... DEPS ...): one library target per module.
function(vorn_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC vorn_options ${arg_DEPS})
endfunction()

# vorn_test(NAME SOURCES... DEPS ...): a GoogleTest executable registered with CTest.
# Every test runs with its own temporary HOME (see base/testing).
function(vorn_test name)
  if(NOT VORN_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE vorn_options vorn_testing ${arg_DEPS} GTest::gmock GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
