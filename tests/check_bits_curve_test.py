"""tools/check-bits-curve with the built engine on one shipped game: with
every verification bit kept the shadow key finds no false hit and nothing
the search does changes; with none kept, false hits come and are counted."""

import csv
import importlib.util
import os
import subprocess
import sys

import pytest

from conftest import GAMES, TOOLS
from velmora_tools import check_bits_curve

TOOL = os.path.join(TOOLS, "check-bits-curve")
OPERA = os.path.join(GAMES, "opera.gam")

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


def test_values_moves_and_counts_per_search():
    (search,) = check_bits_curve.parse_run(LOST)
    assert (search["move"], search["value"], search["engine_move"], search["nodes"]) == \
        (40, "-Mate02", "h1-g1", 9)
    assert (search["hits_search"], search["false_hits"]) == (2, 1)
    with pytest.raises(RuntimeError):
        check_bits_curve.parse_run(LOST.replace("My move:  h1-g1 ", ""))


def test_full_bits_change_nothing_and_no_bits_make_false_hits(engine, work):
    result = subprocess.run(
        [sys.executable, TOOL, "--engine", engine, "--games", OPERA, "--depth", "3",
         "--bits", "12", "--check-bits", "64,0", "--out", work, "--jobs", "2"],
        capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    with open(os.path.join(work, "curve.csv")) as handle:
        rows = {row["check_bits"]: row for row in csv.DictReader(handle)}
    assert sorted(rows) == ["0", "64", "full"]
    searches = int(rows["full"]["searches"])
    assert searches > 10
    for name in ("full", "64"):
        row = rows[name]
        for column in ("false_hits", "rejected_moves", "moves_changed", "values_changed",
                       "nodes_changed"):
            assert row[column] == "0", f"{name}: {column}"
        assert row["hits"] == rows["full"]["hits"]
    empty = rows["0"]
    assert int(empty["false_hits"]) > 0
    assert int(empty["false_hits"]) <= int(empty["hits"])
    assert int(empty["nodes_changed"]) > 0
    with open(os.path.join(work, "searches.csv")) as handle:
        per_search = list(csv.DictReader(handle))
    assert len(per_search) == 3 * searches
    assert sum(int(r["false_hits"]) for r in per_search if r["check_bits"] == "0") == \
        int(empty["false_hits"])
    if importlib.util.find_spec("matplotlib") is not None:
        for suffix in ("png", "svg"):
            assert os.path.getsize(os.path.join(work, "false_hits." + suffix)) > 1000


def test_an_engine_failure_is_reported(engine, work):
    result = subprocess.run(
        [sys.executable, TOOL, "--engine", engine, "--games", OPERA, "--depth", "2",
         "--check-bits", "64", "--engine-options", "-bucket 3", "--out", work],
        capture_output=True, text=True, timeout=300)
    assert result.returncode != 0
    assert "-bucket" in result.stderr
    assert not os.path.exists(os.path.join(work, "curve.csv"))
