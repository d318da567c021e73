# Helpers that keep every module's build file to a few lines.

# Warnings for our own code only; third-party headers are included as system headers.
add_library(kelo_warnings INTERFACE)
target_compile_options(kelo_warnings INTERFACE -Wall -Wextra)

# kelo_module(NAME [DEPS module...] [LIBS target...])
# One static library per engine module, from every .cpp under the module's folder.
# DEPS name other engine modules (their short names); LIBS name external targets.
function(kelo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(kelo_${name} STATIC ${srcs})
    target_include_directories(kelo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
    target_link_libraries(kelo_${name} PRIVATE kelo_warnings)
    set(vis PUBLIC)
  else()
    add_library(kelo_${name} INTERFACE)
    target_include_directories(kelo_${name} INTERFACE ${PROJECT_SOURCE_DIR}/engine)
    set(vis INTERFACE)
  endif()
  foreach(dep ${ARG_DEPS})
    target_link_libraries(kelo_${name} ${vis} kelo_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(kelo_${name} ${vis} ${ARG_LIBS})
  endif()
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
