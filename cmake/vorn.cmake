# Shared compile settings and helpers for every target of the project.

# The warning set of every target of the project, dictate's included.
add_library(vorn_warnings INTERFACE)
# Designated initializers leave fields at their defaults on purpose.
target_compile_options(vorn_warnings INTERFACE
  -Wall -Wextra -Wshadow -Woverloaded-virtual -Werror -Wno-missing-field-initializers)

add_library(vorn_options INTERFACE)
target_link_libraries(vorn_options INTERFACE vorn_warnings)

# Each layer is seen only through its target: a library puts its own folder of
# src/ on the include path (as "<folder>/…", from a root of its own in the
# build tree) of itself and of whatever links it, so a file can include only
# the layers its target links. scripts/check_layering.py holds the finer rules
# (no layer above one's own, no other layer's detail/, test support in tests).
function(vorn_expose target folder source)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

if(VORN_SANITIZE)
  set(vorn_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${vorn_san})
  add_link_options(${vorn_san})
endif()

# vorn_library(NAME SOURCES... DEPS ...): one library target per module (an
# interface library when it has no sources). DEPS may name only libraries of
# its own layer or of lower ones, in the order of VORN_MODULES.
function(vorn_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  list(FIND VORN_MODULES src/${folder} layer)
  if(layer EQUAL -1)
    message(FATAL_ERROR "${name}: src/${folder} is not a layer of VORN_MODULES")
  endif()
  foreach(dep IN LISTS arg_DEPS)
    # Layers are added lowest first, so a library of ours not defined yet is higher.
    if(NOT TARGET ${dep} AND dep MATCHES "^vorn_")
      message(FATAL_ERROR "${name} (layer src/${folder}) may not link ${dep} of a higher layer")
    endif()
    if(TARGET ${dep})
      get_target_property(dep_layer ${dep} VORN_LAYER)
      if(dep_layer AND dep_layer GREATER layer)
        message(FATAL_ERROR "${name} (layer src/${folder}) may not link ${dep} of a higher layer")
      endif()
    endif()
  endforeach()
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    target_link_libraries(${name} PUBLIC vorn_options ${arg_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vorn_options ${arg_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES VORN_LAYER ${layer})
  vorn_expose(${name} ${folder} ${CMAKE_CURRENT_SOURCE_DIR})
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
