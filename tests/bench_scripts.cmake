# The benchmark's helper scripts: they read the positions the search benchmark
# reads, set up as game files these reproduce its pinned node count, and the
# fairymax set-up commands place every piece.
add_pytest(bench_scripts_test bench_scripts_test.py
           --engine $<TARGET_FILE:velmora> --search-bench $<TARGET_FILE:search_bench>)
set_tests_properties(bench_scripts_test PROPERTIES LABELS tools TIMEOUT 300)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  # Every line of the 286 test-mode runs, timings aside, as the reference has it.
  add_test(NAME testmode_compare
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/bench/testmode_compare --engine $<TARGET_FILE:velmora> -j 4)
  set_tests_properties(testmode_compare PROPERTIES LABELS "search;heavy" TIMEOUT 900)
endif()
