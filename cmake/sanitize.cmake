# The sanitizer build as a target, so nobody has to remember its flags:
#
#   cmake --build build --target check-sanitize   # ASan + UBSan Debug build, the suite without heavy tests
#   cmake --build build --target check-fuzz       # the same build, then a short run of every fuzzer
#   cmake --build build --target check-tsan       # ThreadSanitizer build, the protocol tests
#
# The first two drive a sibling build directory (<build>-sanitize). It is a Debug build,
# so the asserts and the position checks after every make and unmake stay on;
# -O1 keeps the deep tests bearable under the sanitizers. clang is preferred
# because its build also compiles the libFuzzer targets of tests/fuzz.

if(VELMORA_SANITIZE OR VELMORA_THREAD_SANITIZE)
  return()  # the sibling build itself needs no targets that build it again
endif()

find_program(VELMORA_CLANGXX NAMES clang++ clang++-14)
if(VELMORA_CLANGXX)
  set(sanitizeCompiler ${VELMORA_CLANGXX})
else()
  set(sanitizeCompiler ${CMAKE_CXX_COMPILER})
endif()
set(VELMORA_SANITIZE_DIR ${CMAKE_BINARY_DIR}-sanitize CACHE PATH "Build directory of the sanitizer build")
set(VELMORA_FUZZ_SECONDS 15 CACHE STRING "Seconds that check-fuzz gives each fuzz target")

# Tests labelled heavy (GUI games, memcheck runs, whole-game replays) run in the
# Release suite only, which keeps the sanitizer suite within CI's time.
#
# Sanitizer reports end the test at once, with a stack that names the lines.
set(sanitizeEnvironment
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

add_custom_target(sanitize-build
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${VELMORA_SANITIZE_DIR}
          -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
          -DCMAKE_CXX_COMPILER=${sanitizeCompiler}
          -DVELMORA_SANITIZE=ON
          -DVELMORA_FUZZ_SECONDS=${VELMORA_FUZZ_SECONDS}
  COMMAND ${CMAKE_COMMAND} --build ${VELMORA_SANITIZE_DIR} -j2
  COMMENT "Building the sanitizer build in ${VELMORA_SANITIZE_DIR}"
  USES_TERMINAL)

add_custom_target(check-sanitize
  COMMAND ${CMAKE_COMMAND} -E env ${sanitizeEnvironment}
          ${CMAKE_CTEST_COMMAND} --test-dir ${VELMORA_SANITIZE_DIR} --output-on-failure -j2 -LE heavy
  COMMENT "Running the test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  USES_TERMINAL)
add_dependencies(check-sanitize sanitize-build)

add_custom_target(check-fuzz
  COMMAND ${CMAKE_COMMAND} --build ${VELMORA_SANITIZE_DIR} --target fuzz-run
  COMMENT "Sanitizer build ready; fuzzing starts"
  USES_TERMINAL)
add_dependencies(check-fuzz sanitize-build)

# The standard and the UCI protocol modes read their input on a thread of
# their own; the ThreadSanitizer build (<build>-tsan, Debug at -O1 like the
# one above) runs the tests of the protocol modes, the only ones where a
# second thread runs.
# ThreadSanitizer excludes AddressSanitizer, hence a build of its own; the
# compiler's default, as clang would also configure the fuzz targets, whose
# AddressSanitizer flags cannot join it. Position-independent, as the
# ThreadSanitizer runtime expects.
set(VELMORA_TSAN_DIR ${CMAKE_BINARY_DIR}-tsan CACHE PATH "Build directory of the ThreadSanitizer build")
set(tsanTargets velmora e2e_standard_test e2e_uci_test e2e_protocol_test protocol_test)
set(tsanTests "^(StandardProtocol|UciProtocol|Protocol|DepthFromClock|TakeBackTest)\\.")

add_custom_target(tsan-build
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${VELMORA_TSAN_DIR}
          -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
          -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
          "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
          -DVELMORA_FIXED_ADDRESS=OFF
          -DVELMORA_THREAD_SANITIZE=ON
  COMMAND ${CMAKE_COMMAND} --build ${VELMORA_TSAN_DIR} -j2 --target ${tsanTargets}
  COMMENT "Building the ThreadSanitizer build in ${VELMORA_TSAN_DIR}"
  USES_TERMINAL VERBATIM)

add_custom_target(check-tsan
  COMMAND ${CMAKE_COMMAND} -E env TSAN_OPTIONS=halt_on_error=1
          ${CMAKE_CTEST_COMMAND} --test-dir ${VELMORA_TSAN_DIR} --output-on-failure -j2 -LE heavy -R ${tsanTests}
  COMMENT "Running the protocol tests under ThreadSanitizer"
  USES_TERMINAL VERBATIM)
add_dependencies(check-tsan tsan-build)
