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

add_library(trelvani_options INTERFACE)
target_link_libraries(trelvani_options INTERFACE trelvani_warnings trelvani_sanitizers)

# A component library: trelvani_component(NAME SOURCES... DEPENDS libs...)
function(trelvani_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE trelvani_options)
endfunction()

# A test executable registered with ctest: trelvani_test(NAME SOURCES... DEPENDS libs...)
function(trelvani_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} trelvani_options GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TRELVANI_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
