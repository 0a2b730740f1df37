# The false-hit curve of tools/check-bits-curve on one shipped game with the
# built engine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME check_bits_curve_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_bits_curve_test.py --engine $<TARGET_FILE:velmora>)
  set_tests_properties(check_bits_curve_test PROPERTIES LABELS tools TIMEOUT 300
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tools")
endif()
