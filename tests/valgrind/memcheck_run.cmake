# One engine run under valgrind's memcheck, as a CTest test:
#   cmake -DVALGRIND=... -DENGINE=... -DRANDOM_TAB=... -DWORK_DIR=...
#         [-DINPUT=file] [-DGAMES=dir] ["-DARGS=a b c"]
#         [-DSELF_PLAY_DEPTH=n -DSELF_PLAY_OPENING=move -DMIN_PLIES=n] -P memcheck_run.cmake
# The engine runs in a fresh WORK_DIR holding a copy of random.tab (and of
# the game files, under games/). The test fails on any memcheck error, on any
# leaked block, on a non-zero exit status and unless both allocation counters
# printed at the end are 0.
# A self-play run plays the opening move in force mode and then answers "go"
# until the game ends or MIN_PLIES + 100 plies are played; it fails when the
# game was shorter than MIN_PLIES.

foreach(required VALGRIND ENGINE RANDOM_TAB WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "memcheck_run.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT DEFINED INPUT)
  set(INPUT /dev/null)
endif()
separate_arguments(arguments UNIX_COMMAND "${ARGS}")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${RANDOM_TAB} DESTINATION ${WORK_DIR})
if(DEFINED GAMES)
  file(COPY ${GAMES}/ DESTINATION ${WORK_DIR}/games)
endif()

if(DEFINED SELF_PLAY_DEPTH)
  math(EXPR turns "${MIN_PLIES} + 100")
  string(REPEAT "go\n" ${turns} goLines)
  set(INPUT ${WORK_DIR}/self_play.in)
  file(WRITE ${INPUT} "xboard\nnopost\nsd ${SELF_PLAY_DEPTH}\nforce\n${SELF_PLAY_OPENING}\n${goLines}")
endif()

set(memcheckErrorStatus 99)
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=${memcheckErrorStatus}
          --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible
          --track-origins=yes --log-file=${WORK_DIR}/memcheck.log
          ${ENGINE} ${arguments}
  WORKING_DIRECTORY ${WORK_DIR}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${WORK_DIR}/stdout.txt
  RESULT_VARIABLE status)

file(READ ${WORK_DIR}/memcheck.log log)
file(READ ${WORK_DIR}/stdout.txt output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "memcheck run failed (status ${status}):\n${log}")
endif()
foreach(counter "move lists" "path moves")
  if(NOT output MATCHES "\nAllocated ${counter}: 0\n")
    string(LENGTH "${output}" length)
    math(EXPR tail "${length} - 2000")
    if(tail LESS 0)
      set(tail 0)
    endif()
    string(SUBSTRING "${output}" ${tail} -1 ending)
    message(FATAL_ERROR "'Allocated ${counter}: 0' missing at the end of the output:\n...${ending}")
  endif()
endforeach()
if(DEFINED MIN_PLIES)
  string(REGEX MATCHALL "\nmove " engineMoves "${output}")
  list(LENGTH engineMoves plies)
  math(EXPR plies "${plies} + 1")
  if(plies LESS MIN_PLIES)
    message(FATAL_ERROR "the self-play game ended after ${plies} plies, fewer than ${MIN_PLIES}")
  endif()
  message(STATUS "self-play game of ${plies} plies")
endif()
message(STATUS "memcheck clean: ${WORK_DIR}/memcheck.log")
