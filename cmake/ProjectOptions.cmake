# Warnings and sanitizers as interface targets that every component links.

add_library(trelvani_warnings INTERFACE)
target_compile_options(trelvani_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(TRELVANI_WERROR)
  target_compile_options(trelvani_warnings INTERFACE -Werror)
endif()

add_library(trelvani_sanitizers INTERFACE)
if(TRELVANI_SANITIZE)
  target_compile_options(trelvani_sanitizers INTERFACE
    -fsanitize=${TRELVANI_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(trelvani_sanitizers INTERFACE -fsanitize=${TRELVANI_SANITIZE})
endif()

# How much debug information the builds that carry any (Debug,
# RelWithDebInfo) write: "full" (-g) for a debugger, or "lines" (-g1):
# function names and line tables, all a backtrace or a sanitizer's report
# needs, compiled and linked in about a fifth less time.
set(TRELVANI_DEBUG_INFO "full" CACHE STRING "Debug information: full (-g) or lines (-g1)")
set_property(CACHE TRELVANI_DEBUG_INFO PROPERTY STRINGS full lines)
add_library(trelvani_debug_info INTERFACE)
if(TRELVANI_DEBUG_INFO STREQUAL "lines")
  target_compile_options(trelvani_debug_info INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT TRELVANI_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "TRELVANI_DEBUG_INFO is \"${TRELVANI_DEBUG_INFO}\": it takes full or lines")
endif()

add_library(trelvani_options INTERFACE)
target_link_libraries(trelvani_options INTERFACE trelvani_warnings trelvani_sanitizers trelvani_debug_info)

# The include root of one layer folder: a directory in the build tree that
# holds only a link named like the folder, so `#include "engine/engine.h"`
# resolves for the libraries that link the engine and for no other. An include
# that runs up a layer then fails to compile instead of going unnoticed. A room
# of a layer (src/ui/traffic) is seen by its path under src/, as
# `#include "ui/traffic/find_bar.h"`, through a link of its own.
function(trelvani_layer_include_root folder out_var)
  cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/src OUTPUT_VARIABLE layer)
  string(REPLACE "/" "_" root_name ${layer})
  set(root ${PROJECT_BINARY_DIR}/include/${root_name})
  if(NOT EXISTS ${root}/${layer})
    cmake_path(GET layer PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${folder} ${root}/${layer} SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# A component library: trelvani_component(NAME SOURCES... DEPENDS libs...).
# Its headers are seen as "<folder>/<header>" by itself and by the libraries
# that link it, and only by them.
function(trelvani_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  trelvani_layer_include_root(${CMAKE_CURRENT_SOURCE_DIR} root)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE trelvani_options)
endfunction()

# A test executable registered with ctest: trelvani_test(NAME SOURCES... DEPENDS libs...)
# A parameterised test is registered under GoogleTest's own name, which ends
# in the name its instantiation gives the parameter (NO_PRETTY_VALUES): CMake
# would otherwise append the printed parameter to a named one, and a struct
# without a printer prints as its raw bytes, pointers included, which change
# from build to build.
function(trelvani_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} trelvani_options GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TRELVANI_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# gold links the test programs, large with their debug information, in half
# the time of the default linker; used where the toolchain has it. Not for
# Windows, whose programs gold cannot write, nor with ThreadSanitizer: its
# runtime then dies of SIGBUS at start-up in a process with a file-size limit,
# which the tests of a full disk set.
include(CheckLinkerFlag)
if(NOT WIN32 AND NOT TRELVANI_SANITIZE MATCHES "thread")
  check_linker_flag(CXX -fuse-ld=gold TRELVANI_HAS_GOLD_LINKER)
  if(TRELVANI_HAS_GOLD_LINKER)
    target_link_options(trelvani_options INTERFACE -fuse-ld=gold)
  endif()
endif()
