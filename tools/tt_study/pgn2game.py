#!/usr/bin/python3
"""Converts one PGN game into a Velmora game file (velmora_tools/pgn2game.py);
see pgn2game.py --help.

It stays at the path the docs give, one folder below the package."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

from velmora_tools.pgn2game import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
