# The Python tools' own checks: their types, by Debian's mypy over the
# package (tools/mypy.ini); skipped with the reason when mypy is missing.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import mypy"
                  RESULT_VARIABLE noMypy OUTPUT_QUIET ERROR_QUIET)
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
