#!/usr/bin/python3
"""Pinned test-mode counts: every shipped game (games/*.gam) replayed with
`-test 1 -color white -depth 5` under each classic scheme the engine names,
with a one- and a two-level table. For every search the total node count and
the table's filled/reads/hits/writes counters must equal the pinned list
(tests/fixtures/node_counts.txt), so a change of layout or a speed-up that
alters what the search visits, or what the table keeps, is caught. A game
that starts with Black to move refuses white's move 1 (the refusal is pinned)
and is replayed for black instead.

Run by ctest as: pytest node_counts_test.py --engine PATH-OF-velmora
Rewrite the list (only with a binary whose output is known good):
    node_counts_test.py --engine PATH --write
"""

import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import tempfile

from conftest import FIXTURES, GAMES, RANDOM_TAB
from velmora_tools import engine as engine_info

PINNED = os.path.join(FIXTURES, "node_counts.txt")
LEVELS = ("1", "2")
REFUSAL = "ERROR: Starting move '1' not possible"

NODES_LINE = re.compile(r"^(\d+) nodes \(", re.M)
TABLE_LINE = re.compile(r"^(\d+) filled \([^)]*\), (\d+) reads, (\d+) hits \([^)]*\) (\d+) writes$", re.M)


def run_case(engine, work, game, scheme, levels, colour="white"):
    """The pinned lines of one run: node totals, table counters."""
    args = [engine, "-file", game, "-test", "1", "-color", colour, "-depth", "5", "-scheme", scheme, "-table", levels]
    done = subprocess.run(args, cwd=work, capture_output=True, text=True, timeout=300)
    key = f"{game} {scheme} {levels}" + ("" if colour == "white" else f" {colour}")
    if done.returncode != 0:
        raise RuntimeError(f"{key}: exit code {done.returncode}\n{done.stdout[-2000:]}")
    if colour == "white" and REFUSAL in done.stdout:
        return [f"{key} refused"] + run_case(engine, work, game, scheme, levels, "black")
    nodes = NODES_LINE.findall(done.stdout)
    tables = ["/".join(found) for found in TABLE_LINE.findall(done.stdout)]
    if not nodes or len(nodes) != len(tables):
        raise RuntimeError(f"{key}: {len(nodes)} node lines, {len(tables)} table lines")
    return [f"{key} nodes {' '.join(nodes)}", f"{key} table {' '.join(tables)}"]


def measure(engine, work):
    games = sorted(os.path.basename(path) for path in glob.glob(os.path.join(GAMES, "*.gam")))
    if not games:
        raise RuntimeError("no shipped games found")
    os.mkdir(os.path.join(work, "games"))
    for game in games:
        shutil.copy(os.path.join(GAMES, game), os.path.join(work, "games"))
    shutil.copy(RANDOM_TAB, work)
    # The engine's classic schemes: a new one must have its counts pinned.
    schemes = engine_info.schemes(engine).classic
    cases = [(game, scheme, levels) for game in games for scheme in schemes for levels in LEVELS]
    workers = max(1, min(4, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = pool.map(lambda case: run_case(engine, work, *case), cases)
        return [line for lines in results for line in lines]


def case_key(line):
    """Game, scheme, levels, colour if not white, and what the line holds."""
    words = line.split()
    return " ".join(words[:5] if words[3] == "black" else words[:4])


def read_pinned():
    with open(PINNED) as handle:
        return [line.rstrip("\n") for line in handle if line.strip() and not line.startswith("#")]


def differences(lines):
    """What the measured lines and the pinned list disagree on."""
    pinned = read_pinned()
    pinned_keys = {case_key(line) for line in pinned}
    measured_keys = {case_key(line) for line in lines}
    failures = [f"missing from the pinned list: {key}" for key in sorted(measured_keys - pinned_keys)]
    failures += [f"no longer measured: {key}" for key in sorted(pinned_keys - measured_keys)]
    measured_by_key = {case_key(line): line for line in lines}
    for line in pinned:
        got = measured_by_key.get(case_key(line))
        if got is not None and got != line:
            failures.append(f"pinned:   {line}\nmeasured: {got}")
    return failures


def test_every_search_counts_as_pinned(engine, work):
    lines = measure(engine, work)
    assert len(lines) > 100
    failures = differences(lines)
    assert not failures, "\n".join(failures) + f"\n{len(lines)} lines compared"


def write_pinned():
    """The list written anew with the engine named on the command line."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--write", action="store_true", required=True)
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="velmora-node-counts-")
    try:
        lines = measure(os.path.abspath(options.engine), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(PINNED, "w") as handle:
        handle.write("# game scheme levels, then per search of `-test 1 -color white -depth 5`:\n")
        handle.write("# total nodes, or table filled/reads/hits/writes (see tests/node_counts_test.py)\n")
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    write_pinned()
