# The transposition-table study runner (tools/tt-study) and its PGN converter:
# parsing of captured engine output, refusal of bad requests, and a small
# real study with the built engine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME tt_study_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tt_study_test.py
            --engine $<TARGET_FILE:velmora> --randomtab $<TARGET_FILE:velmora-randomtab>)
  set_tests_properties(tt_study_test PROPERTIES LABELS tools TIMEOUT 300
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tools")
endif()
