#!/usr/bin/env python3
"""Tests of the benchmark's helper scripts (bench/bench_positions.py and
bench/fairymax_search.py).

- Every position of bench/search_positions.h is found, and written as a game
  file, the engine's one-shot searches of those files visit exactly the nodes
  that the search benchmark's signature test pins: the game-file set-up and
  the FEN set-up give the same position, keys included.
- The xboard edit commands for fairymax place every piece of the FEN with its
  colour and hand the move to Black when Black is to move.

Run by CTest as: bench_scripts_test.py --engine PATH-OF-velmora
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# CTest puts bench/ and tools/ on PYTHONPATH.
import bench_positions
import fairymax_search

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RANDOM_TAB = os.path.join(SOURCE, "tests", "fixtures", "random.tab")
SIGNATURE_TEST = os.path.join(SOURCE, "tests", "search_signature_test.cpp")
ENGINE = None  # from --engine


def pinned_signature():
    with open(SIGNATURE_TEST) as handle:
        found = re.search(r"constexpr uint64_t searchSignature = (\d+);", handle.read())
    return int(found.group(1))


class BenchPositionsTest(unittest.TestCase):
    def test_every_table_entry_is_read(self):
        with open(os.path.join(SOURCE, "bench", "search_positions.h")) as handle:
            text = handle.read()
        table = text[text.index("benchPositions[]"):]
        entries = table[:table.index("};")].count('{"')
        positions = bench_positions.positions()
        self.assertEqual(len(positions), entries)
        for phase, fen, depth in positions:
            self.assertEqual(len(fen.split()), 6, fen)
            self.assertGreater(depth, 0, phase)

    def test_game_files_search_the_signature(self):
        work = tempfile.mkdtemp(prefix="velmora-bench-test-")
        try:
            shutil.copy(RANDOM_TAB, work)
            games = os.path.join(work, "games")
            os.mkdir(games)
            subprocess.run([sys.executable, os.path.join(SOURCE, "bench", "bench_positions.py"), "games", games],
                           check=True)
            listing = subprocess.run([sys.executable, os.path.join(SOURCE, "bench", "bench_positions.py"), "list"],
                                     check=True, capture_output=True, text=True).stdout.splitlines()
            total = 0
            for line in listing:
                number, _, side, depth, fen = line.split("|")
                result = subprocess.run([ENGINE, "-file", f"bench{number}.gam", "-depth", depth, "-color", side],
                                        cwd=work, capture_output=True, text=True, timeout=120, check=True)
                self.assertIn("Game loaded\n", result.stdout, fen)
                self.assertIn("My move: ", result.stdout, fen)
                nodes = re.findall(r"^(\d+) nodes \(int:", result.stdout, re.MULTILINE)
                self.assertEqual(len(nodes), 1, fen)
                total += int(nodes[0])
            self.assertEqual(total, pinned_signature())
        finally:
            shutil.rmtree(work)


class FairymaxCommandsTest(unittest.TestCase):
    CASES = [
        # (FEN, expected edit commands)
        ("8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60",
         ["edit", "#", "Rd3", "Ke3", "c", "Ke6", "Rd5", "."]),
        ("r3k3/1p6/8/8/8/8/6P1/4K2R b Kq - 0 1",
         ["a2a3", "edit", "#", "Pg2", "Ke1", "Rh1", "c", "Ra8", "Ke8", "Pb7", "."]),
    ]

    def test_edit_commands(self):
        for fen, expected in self.CASES:
            with self.subTest(fen=fen):
                self.assertEqual(fairymax_search.edit_commands(fen), expected)


def main():
    global ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
