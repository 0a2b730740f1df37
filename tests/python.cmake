# The Python tests: each file run by Debian's pytest (python3-pytest) as a
# ctest test of its own, conftest.py's options naming the built programs.
# A test's temporary folders go below the build tree, tests/pytest-NAME, and stay
# there until the test runs again. Without pytest, each test is skipped with
# the reason; so is one whose every case was skipped (conftest.py, 77).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest"
                  RESULT_VARIABLE noPytest OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import mypy"
                  RESULT_VARIABLE noMypy OUTPUT_QUIET ERROR_QUIET)
endif()

# add_pytest(NAME FILE[::CASE] [PYTEST ARGUMENTS...])
function(add_pytest name file)
  if(NOT Python3_Interpreter_FOUND OR noPytest)
    add_test(NAME ${name}
      COMMAND sh -c "echo 'pytest is not installed (Debian package python3-pytest)'; exit 77")
  else()
    add_test(NAME ${name}
      COMMAND ${Python3_EXECUTABLE} -m pytest ${CMAKE_CURRENT_SOURCE_DIR}/${file}
              --basetemp=${CMAKE_CURRENT_BINARY_DIR}/pytest-${name} ${ARGN})
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# The tools' types, by Debian's mypy over the package (tools/mypy.ini).
if(Python3_Interpreter_FOUND)
  if(noMypy)
    add_test(NAME python_types_test
      COMMAND sh -c "echo 'mypy is not installed (Debian package mypy)'; exit 77")
  else()
    add_test(NAME python_types_test
      COMMAND ${Python3_EXECUTABLE} -m mypy --config-file ${CMAKE_SOURCE_DIR}/tools/mypy.ini
              --cache-dir ${CMAKE_CURRENT_BINARY_DIR}/mypy-cache velmora_tools
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tools)
  endif()
  set_tests_properties(python_types_test PROPERTIES LABELS build SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# The package's imports: no cycle, nothing outside study/ taking from it, no
# launcher imported; the fixture tree's planted faults are all found.
add_pytest(layering_python_test layering_python_test.py)
set_tests_properties(layering_python_test PROPERTIES LABELS build TIMEOUT 120)
