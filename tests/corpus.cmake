# The study corpus and its position set as shipped, and a very short real
# run of the script that makes them (xboard with two engines: heavy, and
# skipped when xboard, Xvfb, pgn-extract, fairymax or phalanx is missing).
add_pytest(corpus_test corpus_test.py -k "not make_corpus" --engine $<TARGET_FILE:velmora>)
set_tests_properties(corpus_test PROPERTIES LABELS tools TIMEOUT 600)
add_pytest(make_corpus_test corpus_test.py::test_make_corpus_plays_converts_and_draws
           --engine $<TARGET_FILE:velmora>)
# Alone, so that other tests do not eat the engines' clocks.
set_tests_properties(make_corpus_test PROPERTIES LABELS "tools;heavy" RUN_SERIAL TRUE TIMEOUT 600)
