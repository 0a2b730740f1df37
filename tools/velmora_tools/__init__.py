"""Velmora's Python tools, one package; the programs in tools/ are thin
launchers of its modules' main functions, and tools/ is all a program needs
on its search path to import it (Python puts a script's own folder there).

The modules import downwards only: checkout, files, fen, pgn, gui and
engine import nothing of the package; pgn2game and xboard build on them;
match, corpus, check_bits_curve and the GUI checks are the tools; study/
(tools/tt-study) takes from all of them and none takes from it. No module
imports a launcher (tests/layering_python_test.py checks all three rules)."""
