# The study corpus and its position set as shipped, and a very short real
# run of the script that makes them (xboard with two engines: heavy, and
# skipped when xboard, Xvfb, pgn-extract, fairymax or phalanx is missing).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME corpus_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/corpus_test.py
            --engine $<TARGET_FILE:velmora>)
  set_tests_properties(corpus_test PROPERTIES LABELS tools TIMEOUT 600
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tools")
  add_test(NAME make_corpus_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/corpus_test.py
            --engine $<TARGET_FILE:velmora>
            --play ${CMAKE_CURRENT_BINARY_DIR}/make_corpus_test)
  # Alone, so that other tests do not eat the engines' clocks.
  set_tests_properties(make_corpus_test PROPERTIES LABELS "tools;heavy"
    SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 600
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tools")
endif()
