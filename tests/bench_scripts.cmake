# The benchmark's helper scripts: the positions they read from the search
# benchmark, set up as game files, reproduce its pinned node count, and the
# fairymax set-up commands place every piece.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME bench_scripts_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bench_scripts_test.py
            --engine $<TARGET_FILE:velmora>)
  set_tests_properties(bench_scripts_test PROPERTIES LABELS tools TIMEOUT 300
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/bench:${CMAKE_SOURCE_DIR}/tools")
endif()
