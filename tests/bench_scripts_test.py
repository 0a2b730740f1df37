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

Run by ctest as: pytest bench_scripts_test.py --engine PATH --search-bench PATH
"""

import os
import re
import shutil
import subprocess
import sys

import pytest

import bench_positions
import fairymax_search
from conftest import BENCH, RANDOM_TAB, SOURCE, TOOLS

SIGNATURE_TEST = os.path.join(SOURCE, "tests", "search_signature_test.cpp")
BENCH_POSITIONS = os.path.join(BENCH, "bench_positions.py")
FEN = "8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60"


def pinned_signature():
    with open(SIGNATURE_TEST) as handle:
        found = re.search(r"constexpr uint64_t searchSignature = (\d+);", handle.read())
    return int(found.group(1))


def test_python_and_cxx_readers_agree(search_bench):
    listing = subprocess.run([search_bench, "--list"], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    expected = [f"{p.number}|{p.kind}|{p.depth}|{p.phase}|{p.fen}"
                for p in bench_positions.positions()]
    assert listing == expected
    assert "pinned" in {p.kind for p in bench_positions.positions()}


@pytest.mark.parametrize("line, message", [
    ("pinned | 6 | opening", "expected kind | depth | phase | FEN"),
    (f"fixed | 6 | opening | {FEN}", "kind must be pinned or deep"),
    (f"pinned | 0 | opening | {FEN}", "bad depth"),
    (f"pinned | 31 | opening | {FEN}", "bad depth"),
    (f"pinned | six | opening | {FEN}", "bad depth"),
])
def test_malformed_lines_are_refused_by_both_readers(search_bench, work, line, message):
    path = os.path.join(work, "positions.txt")
    with open(path, "w") as handle:
        handle.write(f"# first\n{line}\n")
    with pytest.raises(SystemExit) as raised:
        bench_positions.positions(path)
    assert str(raised.value) == f"ERROR: {path}:2: {message}"
    result = subprocess.run([search_bench, "--positions", path, "--list"], capture_output=True,
                            text=True)
    assert result.returncode == 1
    assert result.stderr == f"ERROR: {path}:2: {message}\n"


def test_game_files_search_the_signature(engine, work):
    shutil.copy(RANDOM_TAB, work)
    games = os.path.join(work, "games")
    os.mkdir(games)
    # As bench/run runs the script: tools/ and bench/ on its search path.
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([BENCH, TOOLS])}
    subprocess.run([sys.executable, BENCH_POSITIONS, "games", games], check=True,
                   env=environment)
    listing = subprocess.run([sys.executable, BENCH_POSITIONS, "list"], check=True,
                             capture_output=True, text=True, env=environment).stdout.splitlines()
    total = 0
    for line in listing:
        number, kind, _, side, depth, fen = line.split("|")
        if kind != "pinned":
            continue
        result = subprocess.run([engine, "-file", f"bench{number}.gam", "-depth", depth,
                                 "-color", side], cwd=work, capture_output=True, text=True,
                                timeout=120, check=True)
        assert "Game loaded\n" in result.stdout, fen
        assert "My move: " in result.stdout, fen
        nodes = re.findall(r"^(\d+) nodes \(int:", result.stdout, re.MULTILINE)
        assert len(nodes) == 1, fen
        total += int(nodes[0])
    assert total == pinned_signature()


@pytest.mark.parametrize("fen, expected", [
    ("8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60",
     ["edit", "#", "Rd3", "Ke3", "c", "Ke6", "Rd5", "."]),
    ("r3k3/1p6/8/8/8/8/6P1/4K2R b Kq - 0 1",
     ["a2a3", "edit", "#", "Pg2", "Ke1", "Rh1", "c", "Ra8", "Ke8", "Pb7", "."]),
])
def test_edit_commands(fen, expected):
    assert fairymax_search.edit_commands(fen) == expected


@pytest.mark.parametrize("searches, minimum, first, expected", [
    # (searches as (nodes, centiseconds), minimum, a repetition already
    # made, expected (repetitions, nodes, centiseconds))
    ([(500, 120)], 100, None, (1, 500, 120)),
    ([(400, 40), (410, 45), (420, 30)], 100, None, (3, 1230, 115)),
    ([(400, 40)], 100, (800, 70), (2, 1200, 110)),
    ([], 100, (800, 130), (1, 800, 130)),
])
def test_timed_repeats_until_the_least_time(monkeypatch, searches, minimum, first, expected):
    made = iter(searches)
    monkeypatch.setattr(fairymax_search, "search",
                        lambda program, fen, depth: (depth,) + next(made))
    assert fairymax_search.timed("fairymax", "fen", 9, minimum, first) == expected
