# Helpers that keep every module's build file to a few lines.

# Warnings for our own code only; third-party headers are included as system headers.
add_library(kelo_warnings INTERFACE)
target_compile_options(kelo_warnings INTERFACE -Wall -Wextra)

# kelo_module(NAME SOURCES file... [PUBLIC_DEPS module...] [PRIVATE_DEPS module...]
#             [PUBLIC_LIBS target...] [PRIVATE_LIBS target...])
# One static library per engine module from the sources it lists (no globbing: a file is built
# because its module names it). Module dependencies go by their short names; a dependency is
# public only when a header of this module includes the other module's headers (or, for LIBS,
# the library's headers). scripts/check-module-graph compares these lists with the includes.
function(kelo_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "kelo_module(${name}): no SOURCES")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kelo_module(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(kelo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kelo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_link_libraries(kelo_${name} PRIVATE kelo_warnings)
  foreach(dep ${ARG_PUBLIC_DEPS})
    target_link_libraries(kelo_${name} PUBLIC kelo_${dep})
  endforeach()
  foreach(dep ${ARG_PRIVATE_DEPS})
    target_link_libraries(kelo_${name} PRIVATE kelo_${dep})
  endforeach()
  target_link_libraries(kelo_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  add_library(Kelo::${name} ALIAS kelo_${name})
endfunction()

# kelo_test(NAME SOURCES file... LIBS target...)
# One GoogleTest executable per module or sample group; every TEST becomes a CTest case.
function(kelo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELO_BIN_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main kelo_warnings)
  # Only one variable survives gtest's property list; scripts/test exports the audio driver too.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${KELO_BIN_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen")
endfunction()
