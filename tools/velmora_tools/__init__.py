"""Velmora's Python tools, one package; the programs in tools/ are thin
launchers of its modules' main functions, and tools/ is all a program needs
on its search path to import it (Python puts a script's own folder there).

study/ is the transposition-table study (tools/tt-study); the modules
beside it are the other tools and what they share."""
