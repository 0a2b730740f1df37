# The benchmark's helper scripts: they read the positions the search benchmark
# reads, set up as game files these reproduce its pinned node count, and the
# fairymax set-up commands place every piece.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME bench_scripts_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bench_scripts_test.py
            --engine $<TARGET_FILE:velmora> --search-bench $<TARGET_FILE:search_bench>)
  set_tests_properties(bench_scripts_test PROPERTIES LABELS tools TIMEOUT 300
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/bench:${CMAKE_SOURCE_DIR}/tools")
endif()
