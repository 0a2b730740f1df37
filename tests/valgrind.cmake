# Memcheck runs of the engine binary: a scripted protocol game, a test-mode
# run over a stored game, and self-play games of at least 200 plies. Each must end with no memcheck error, no leak and
# both allocation counters at 0 (see valgrind/memcheck_run.cmake). Sanitizer
# builds skip them: valgrind cannot run AddressSanitizer binaries.

find_program(VALGRIND_PROGRAM valgrind)
if(NOT VALGRIND_PROGRAM OR VELMORA_SANITIZE)
  return()
endif()

set(memcheckDir ${CMAKE_CURRENT_SOURCE_DIR}/valgrind)

function(add_memcheck_test name)
  add_test(NAME valgrind_${name}
    COMMAND ${CMAKE_COMMAND}
            -DVALGRIND=${VALGRIND_PROGRAM} -DENGINE=$<TARGET_FILE:velmora>
            -DRANDOM_TAB=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/random.tab
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/memcheck/${name}
            ${ARGN}
            -P ${memcheckDir}/memcheck_run.cmake)
  set_tests_properties(valgrind_${name} PROPERTIES LABELS "valgrind;heavy" TIMEOUT 900)
endfunction()

add_memcheck_test(protocol_game -DINPUT=${memcheckDir}/protocol_game.in)
add_memcheck_test(test_mode -DGAMES=${memcheckDir}/games
                  "-DARGS=-file short.gam -test 3 -depth 3 -color white")

# Self-play: one engine answers "go" for both sides. With the fixed keys these
# openings and depths give games of 200 plies or more, most ending in mate.
foreach(game "3;e2e4" "3;c2c4" "3;e2e3" "2;c2c4")
  list(GET game 0 depth)
  list(GET game 1 opening)
  add_memcheck_test(self_play_${opening}_sd${depth}
                    -DSELF_PLAY_DEPTH=${depth} -DSELF_PLAY_OPENING=${opening} -DMIN_PLIES=200)
endforeach()
