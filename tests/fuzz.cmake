# libFuzzer targets: every tests/fuzz/<name>_fuzz.cpp becomes the executable
# fuzz_<name>, built on its own copy of the engine compiled with coverage
# instrumentation and AddressSanitizer + UBSan. They need clang, so other
# compilers skip them; the sanitizer build (cmake/sanitize.cmake) uses clang.
#
# ctest runs each target once over its seeds and the regression inputs of
# earlier crashes; the target fuzz-run fuzzes each for VELMORA_FUZZ_SECONDS.

set(VELMORA_FUZZ_SECONDS 15 CACHE STRING "Seconds that fuzz-run gives each fuzz target")
set(fuzzSourceDir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${fuzzSourceDir}/*_fuzz.cpp)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_custom_target(fuzz-run
    COMMAND ${CMAKE_COMMAND} -E echo "The fuzz targets need clang; configure with -DCMAKE_CXX_COMPILER=clang++."
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

if(NOT FUZZ_SOURCES)
  add_custom_target(fuzz-run)
  return()
endif()

set(fuzzFlags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
add_library(velmora_fuzz_core STATIC ${CORE_SOURCES})
target_include_directories(velmora_fuzz_core PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(velmora_fuzz_core PUBLIC ${fuzzFlags} -fsanitize=fuzzer-no-link)
# The macro by which the engine knows that AddressSanitizer is on: move lists
# are then freed for real, so that a use after free is caught.
target_compile_definitions(velmora_fuzz_core PUBLIC VELMORA_ADDRESS_SANITIZER=1)

file(GLOB FUZZ_SUPPORT CONFIGURE_DEPENDS ${fuzzSourceDir}/support/*.cpp)
add_library(velmora_fuzz_support STATIC ${FUZZ_SUPPORT})
target_link_libraries(velmora_fuzz_support PUBLIC velmora_fuzz_core)
target_include_directories(velmora_fuzz_support PUBLIC ${fuzzSourceDir})
target_compile_definitions(velmora_fuzz_support PUBLIC VELMORA_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

set(fuzzRunCommands)
foreach(source ${FUZZ_SOURCES})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" area ${stem})
  set(target fuzz_${area})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE velmora_fuzz_support)
  # The engine ends the process with exit(0) on "quit" and on its errors; the
  # harness catches those calls (see support/fuzz_harness.h) instead of letting
  # libFuzzer report them as a dead target.
  target_link_options(${target} PRIVATE ${fuzzFlags} -fsanitize=fuzzer -Wl,--wrap=exit)

  set(seeds ${fuzzSourceDir}/corpus/${area})
  set(replayDirs ${seeds})
  if(IS_DIRECTORY ${fuzzSourceDir}/regressions/${area})
    list(APPEND replayDirs ${fuzzSourceDir}/regressions/${area})
  endif()
  add_test(NAME ${target}_replay
    COMMAND ${target} -runs=0 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${target}_replay- ${replayDirs})
  set_tests_properties(${target}_replay PROPERTIES LABELS fuzz TIMEOUT 600)

  set(dictionary)
  if(EXISTS ${fuzzSourceDir}/dict/${area}.dict)
    set(dictionary -dict=${fuzzSourceDir}/dict/${area}.dict)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${area})
  list(APPEND fuzzRunCommands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/corpus ${work}/artifacts
    COMMAND $<TARGET_FILE:${target}> -max_total_time=${VELMORA_FUZZ_SECONDS} -timeout=20
            -print_final_stats=1 ${dictionary} -artifact_prefix=${work}/artifacts/ ${work}/corpus ${replayDirs})
endforeach()

add_custom_target(fuzz-run ${fuzzRunCommands}
  COMMENT "Fuzzing each target for ${VELMORA_FUZZ_SECONDS} s"
  USES_TERMINAL)
