# Velmora in the GUIs and tournament runners Debian ships, in the standard
# protocol mode: whole games through pychess's own engine classes (its book
# reaches the engine through setboard) and a tourney-manager round on xboard.
# Each is skipped with the reason when its package is missing (Debian
# packages pychess, tourney-manager, xboard, xvfb, fairymax, hoichess); they
# play real games, so they run in the Release suite only.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME gui_pychess_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui_pychess_test.py
            --engine $<TARGET_FILE:velmora> --opponent fairymax --games 2 --seconds 20
            --work ${CMAKE_CURRENT_BINARY_DIR}/gui_pychess_test
            --random-tab ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/random.tab
            -- -protocol standard)
  add_test(NAME gui_tourney_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui_tourney_test.py
            --engine $<TARGET_FILE:velmora> --match ${CMAKE_SOURCE_DIR}/tools/match --seconds 10
            --work ${CMAKE_CURRENT_BINARY_DIR}/gui_tourney_test
            --random-tab ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/random.tab)
  set_tests_properties(gui_pychess_test gui_tourney_test PROPERTIES
    LABELS "gui;heavy" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 600)
  set_tests_properties(gui_tourney_test PROPERTIES ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tools")
  # Stand-ins for a user's own XDG folders, which pychess would prefer to the
  # HOME the test gives it: the test fails when pychess writes into them.
  set(user ${CMAKE_CURRENT_BINARY_DIR}/gui_pychess_test_user)
  set_tests_properties(gui_pychess_test PROPERTIES ENVIRONMENT
    "XDG_CONFIG_HOME=${user}/config;XDG_DATA_HOME=${user}/data;XDG_CACHE_HOME=${user}/cache;PYTHONPATH=${CMAKE_SOURCE_DIR}/tools")
endif()
