# Velmora as an installed xboard engine.

# What cmake --install puts in place, and that the installed engine runs.
if(TARGET velmora-perft)
  set(expectPerft 1)
else()
  set(expectPerft 0)
endif()
add_test(NAME xboard_install_test
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/xboard_install_test.sh
          ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/xboard_install_test ${expectPerft})
set_tests_properties(xboard_install_test PROPERTIES LABELS xboard TIMEOUT 120)

# Games in a real xboard against hoichess, on a private Xvfb display. Skipped
# when xboard, Xvfb or hoichess is missing (Debian packages xboard, hoichess,
# xvfb). Each runs alone so that other tests do not eat the engine's clock.
# The match; prepared openings with castling, en passant, promotions and
# mate; scripted sessions with take-back and stalemate (they need xdotool).
# The sanitizer build searches some ten times slower: it gets three times
# the clock (below 140 s per control the engine searches the same depth)
# and shorter games, and a loss on time there is reported, not failed.
if(VELMORA_SANITIZE)
  set(clock 2)
  set(clockChecks --sanitized)
else()
  set(clock 0:40)
  set(clockChecks)
endif()
foreach(script xboard_match_test xboard_special_test xboard_session_test)
  if(script STREQUAL xboard_session_test)
    set(extra)
  else()
    set(extra ${clockChecks})
  endif()
  add_pytest(${script} ${script}.py --engine $<TARGET_FILE:velmora> --tc ${clock} ${extra})
  set_tests_properties(${script} PROPERTIES LABELS "xboard;heavy" RUN_SERIAL TRUE TIMEOUT 900)
endforeach()
# The same match with Velmora in the standard protocol mode, where its own
# clock budgets every move: a loss on time counts here in every build.
add_pytest(xboard_standard_match_test xboard_match_test.py
           --engine $<TARGET_FILE:velmora> --tc 0:40 --protocol standard)
# And in the UCI mode, xboard speaking to it through polyglot (Debian
# package polyglot): the same games, the same faults counted.
add_pytest(xboard_uci_match_test xboard_match_test.py
           --engine $<TARGET_FILE:velmora> --tc 0:40 --protocol uci)
set_tests_properties(xboard_standard_match_test xboard_uci_match_test PROPERTIES
  LABELS "xboard;gui;heavy" RUN_SERIAL TRUE TIMEOUT 900)
# Analysis Mode, with the engine under its second name as velmora.eng names it.
add_pytest(xboard_analysis_test xboard_analysis_test.py --engine $<TARGET_FILE:velmora>)
set_tests_properties(xboard_analysis_test PROPERTIES LABELS "xboard;gui;heavy" RUN_SERIAL TRUE TIMEOUT 300)
