#!/usr/bin/python3
"""Tests of the benchmark's helper scripts (bench/bench_positions.py and
bench/fairymax_search.py).

- The Python reader of bench/positions.txt finds the positions that the C++
  reader of bench/search_bench finds, and refuses the same malformed lines.
- Written as game files, the engine's one-shot searches of the pinned
  positions visit exactly the nodes that the search benchmark's signature
  test pins: the game-file set-up and the FEN set-up give the same position,
  keys included.
- The xboard edit commands for fairymax place every piece of the FEN with its
  colour and hand the move to Black when Black is to move.

- A timed fairymax measurement repeats its search until the repetitions
  together reach the least time, counting a repetition already made.

Run by CTest as: bench_scripts_test.py --engine PATH-OF-velmora --search-bench PATH-OF-search_bench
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
SEARCH_BENCH = None  # from --search-bench


def pinned_signature():
    with open(SIGNATURE_TEST) as handle:
        found = re.search(r"constexpr uint64_t searchSignature = (\d+);", handle.read())
    return int(found.group(1))


class BenchPositionsTest(unittest.TestCase):
    def test_python_and_cxx_readers_agree(self):
        listing = subprocess.run([SEARCH_BENCH, "--list"], check=True, capture_output=True,
                                 text=True).stdout.splitlines()
        expected = [f"{p.number}|{p.kind}|{p.depth}|{p.phase}|{p.fen}" for p in bench_positions.positions()]
        self.assertEqual(listing, expected)
        self.assertIn("pinned", {p.kind for p in bench_positions.positions()})

    def test_malformed_lines_are_refused_by_both_readers(self):
        fen = "8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60"
        cases = [
            ("pinned | 6 | opening", "expected kind | depth | phase | FEN"),
            (f"fixed | 6 | opening | {fen}", "kind must be pinned or deep"),
            (f"pinned | 0 | opening | {fen}", "bad depth"),
            (f"pinned | 31 | opening | {fen}", "bad depth"),
            (f"pinned | six | opening | {fen}", "bad depth"),
        ]
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "positions.txt")
            for line, message in cases:
                with self.subTest(line=line):
                    with open(path, "w") as handle:
                        handle.write(f"# first\n{line}\n")
                    with self.assertRaises(SystemExit) as raised:
                        bench_positions.positions(path)
                    self.assertEqual(str(raised.exception), f"ERROR: {path}:2: {message}")
                    result = subprocess.run([SEARCH_BENCH, "--positions", path, "--list"], capture_output=True,
                                            text=True)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr, f"ERROR: {path}:2: {message}\n")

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
                number, kind, _, side, depth, fen = line.split("|")
                if kind != "pinned":
                    continue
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


class FairymaxTimedTest(unittest.TestCase):
    """timed() with the searches replaced by a list of (nodes, centiseconds)."""

    def run_timed(self, searches, minimum, first=None):
        made = iter(searches)
        saved = fairymax_search.search
        fairymax_search.search = lambda program, fen, depth: (depth,) + next(made)
        try:
            return fairymax_search.timed("fairymax", "fen", 9, minimum, first)
        finally:
            fairymax_search.search = saved

    def test_repeats_until_the_least_time(self):
        cases = [
            # (searches, minimum, first, expected (repetitions, nodes, centiseconds))
            ([(500, 120)], 100, None, (1, 500, 120)),
            ([(400, 40), (410, 45), (420, 30)], 100, None, (3, 1230, 115)),
            ([(400, 40)], 100, (800, 70), (2, 1200, 110)),
            ([], 100, (800, 130), (1, 800, 130)),
        ]
        for searches, minimum, first, expected in cases:
            with self.subTest(searches=searches, first=first):
                self.assertEqual(self.run_timed(searches, minimum, first), expected)


def main():
    global ENGINE, SEARCH_BENCH
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--search-bench", required=True)
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    SEARCH_BENCH = os.path.abspath(args.search_bench)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
