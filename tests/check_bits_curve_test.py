#!/usr/bin/python3
"""tools/check-bits-curve with the built engine on one shipped game: with
every verification bit kept the shadow key finds no false hit and nothing
the search does changes; with none kept, false hits come and are counted."""

import argparse
import csv
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "tools", "check-bits-curve")
ENGINE = None

from velmora_tools import check_bits_curve  # noqa: E402  (tools/ is on PYTHONPATH)


class ReadOutput(unittest.TestCase):
    # A search of a lost position, as the engine printed it: the mate score
    # stands right after the depth, and the fail markers are no value.
    LOST = """Calculating move 40
[62692 positions remaining in transposition table]

 1 Mate-2999      0.00s  3  h1-g1                                          1
 1-Mate02      0.00s  507  h1-g1                                          1
====================[ 0.00 ]====================
--> Best value loses, stop searching
9 nodes (int:6, leaf:3, quies:5), 0 n/s
62692 filled (95.66%), 17 reads, 2 hits (11.76%) 1 writes
table stats: reads=17 hits_search=2 hits_quiesce=0 false_hits=1 rejected_moves=0
1 moves in 1 times ( 1.00)
My move:  h1-g1 
Forward:  h1-g1 
"""

    def test_values_moves_and_counts_per_search(self):
        tool = check_bits_curve
        (search,) = tool.parse_run(self.LOST)
        self.assertEqual((search["move"], search["value"], search["engine_move"], search["nodes"]),
                         (40, "-Mate02", "h1-g1", 9))
        self.assertEqual((search["hits_search"], search["false_hits"]), (2, 1))
        with self.assertRaises(RuntimeError):
            tool.parse_run(self.LOST.replace("My move:  h1-g1 ", ""))


class CheckBitsCurve(unittest.TestCase):
    def test_full_bits_change_nothing_and_no_bits_make_false_hits(self):
        with tempfile.TemporaryDirectory() as out:
            result = subprocess.run(
                [sys.executable, TOOL, "--engine", ENGINE, "--games", os.path.join(ROOT, "games", "opera.gam"),
                 "--depth", "3", "--bits", "12", "--check-bits", "64,0", "--out", out, "--jobs", "2"],
                capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(out, "curve.csv")) as handle:
                rows = {row["check_bits"]: row for row in csv.DictReader(handle)}
            self.assertEqual(sorted(rows), ["0", "64", "full"])
            searches = int(rows["full"]["searches"])
            self.assertGreater(searches, 10)
            for name in ("full", "64"):
                row = rows[name]
                for column in ("false_hits", "rejected_moves", "moves_changed", "values_changed",
                               "nodes_changed"):
                    self.assertEqual(row[column], "0", f"{name}: {column}")
                self.assertEqual(row["hits"], rows["full"]["hits"])
            empty = rows["0"]
            self.assertGreater(int(empty["false_hits"]), 0)
            self.assertLessEqual(int(empty["false_hits"]), int(empty["hits"]))
            self.assertGreater(int(empty["nodes_changed"]), 0)
            with open(os.path.join(out, "searches.csv")) as handle:
                per_search = list(csv.DictReader(handle))
            self.assertEqual(len(per_search), 3 * searches)
            self.assertEqual(sum(int(r["false_hits"]) for r in per_search if r["check_bits"] == "0"),
                             int(empty["false_hits"]))
            if importlib.util.find_spec("matplotlib") is not None:
                for suffix in ("png", "svg"):
                    self.assertGreater(os.path.getsize(os.path.join(out, "false_hits." + suffix)), 1000)

    def test_an_engine_failure_is_reported(self):
        with tempfile.TemporaryDirectory() as out:
            result = subprocess.run(
                [sys.executable, TOOL, "--engine", ENGINE, "--games", os.path.join(ROOT, "games", "opera.gam"),
                 "--depth", "2", "--check-bits", "64", "--engine-options", "-bucket 3", "--out", out],
                capture_output=True, text=True, timeout=300)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("-bucket", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(out, "curve.csv")))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    unittest.main(argv=[sys.argv[0]] + rest)
