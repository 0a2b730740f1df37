# Velmora in the GUIs and tournament runners Debian ships, in the standard
# protocol mode: whole games through pychess's own engine classes (its book
# reaches the engine through setboard), pychess's hint and spy analysers, a
# tourney-manager round on xboard, a DreamChess game and ChessX's analysis
# panel; in the UCI mode: games through pychess's UCI engine class and a
# serious game in Scid. Each is skipped with the reason when its package is
# missing (Debian packages pychess, tourney-manager, dreamchess, chessx,
# xboard, xvfb, xdotool, imagemagick, fairymax, hoichess, scid); they play
# real games, so they run in the Release suite only.
add_pytest(gui_pychess_test "gui_pychess_test.py::test_games_through_pychess[standard]"
           --engine $<TARGET_FILE:velmora>)
add_pytest(gui_pychess_uci_test "gui_pychess_test.py::test_games_through_pychess[uci]"
           --engine $<TARGET_FILE:velmora>)
add_pytest(gui_tourney_test gui_tourney_test.py --engine $<TARGET_FILE:velmora>)
add_pytest(gui_scid_test gui_scid_test.py --engine $<TARGET_FILE:velmora>)
# pychess's hint and spy modes with Velmora as the analyser, and DreamChess,
# which starts its engine without arguments: both under the engine's second
# name beside it.
add_pytest(gui_pychess_analysis_test gui_pychess_analysis_test.py --engine $<TARGET_FILE:velmora>)
add_pytest(gui_dreamchess_test gui_dreamchess_test.py --engine $<TARGET_FILE:velmora>)
# ChessX's analysis panel with Velmora as its WinBoard engine, under the
# second name.
add_pytest(gui_chessx_test gui_chessx_test.py --engine $<TARGET_FILE:velmora>)
set_tests_properties(gui_pychess_test gui_pychess_uci_test gui_tourney_test gui_scid_test
                     gui_pychess_analysis_test gui_dreamchess_test gui_chessx_test PROPERTIES
  LABELS "gui;heavy" RUN_SERIAL TRUE TIMEOUT 600)
# Stand-ins for a user's own XDG folders, which pychess would prefer to the
# HOME the test gives it: the test fails when pychess writes into them.
foreach(test gui_pychess_test gui_pychess_uci_test gui_pychess_analysis_test)
  set(user ${CMAKE_CURRENT_BINARY_DIR}/${test}_user)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT
    "XDG_CONFIG_HOME=${user}/config;XDG_DATA_HOME=${user}/data;XDG_CACHE_HOME=${user}/cache")
endforeach()
