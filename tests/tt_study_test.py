"""Tests of the transposition-table study runner (tools/tt-study) and of its
PGN converter (tools/tt_study/pgn2game.py).

- The parser reads statistics blocks captured from the real engine
  (tests/fixtures/study/*.txt) and refuses incomplete or failed output, and
  a run's output that is not whole.
- Bad requests are refused with a clear message before any run, and nothing
  is written; so is an output folder that holds no study of the same kind.
- New files are renamed into place together, an interrupt held back
  meanwhile; links in the output folder are replaced, not written through.
- A small real study with the built engine: the CSV holds one row per
  searched move and setting with the game's moves, its numbers are those of
  a direct engine run, the summary's totals are the CSV's sums, and the plot
  has a line per scheme and level; a failing run leaves earlier outputs as
  they were.
- The converter writes set-up sections, castling and promotions in the
  engine's game-file format, and the engine loads the result.

Run by ctest as: pytest tt_study_test.py --engine PATH --randomtab-tool PATH
"""

import argparse
import csv
import importlib.util
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

from conftest import FIXTURES, GAMES, RANDOM_TAB, SOURCE
from velmora_tools import files, pgn2game
from velmora_tools.gui import find_program
from velmora_tools.study import parse, report, stats
from velmora_tools.study.report import Outcome
from velmora_tools.study.runs import execute
from velmora_tools.study.settings import (ALIKE, NO_TABLE, Run, Setting, SettingsError,
                                          add_references, build_matrix, engine_limits,
                                          engine_schemes, parse_reference, reference_settings)

TOOL = os.path.join(SOURCE, "tools", "tt-study")
CAPTURED = os.path.join(FIXTURES, "study")
OPERA = os.path.join(GAMES, "opera.gam")
PGN_EXTRACT = find_program("pgn-extract")
needs_matplotlib = pytest.mark.skipif(importlib.util.find_spec("matplotlib") is None,
                                      reason="python3-matplotlib is not installed")
needs_pgn_extract = pytest.mark.skipif(PGN_EXTRACT is None,
                                       reason="pgn-extract is not installed")


def captured(name):
    with open(os.path.join(CAPTURED, name), encoding="latin-1") as handle:
        return handle.read()


def game_moves(path):
    """The moves of a game file as the engine prints them (" e2-e4 " etc.,
    stripped), for a game without set-up and without castling words."""
    moves = []
    with open(path) as handle:
        for line in handle:
            if line.strip().startswith("%"):
                continue
            for word in line.split():
                if not word.endswith("."):
                    moves.append(word[:2] + "-" + word[2:4])
    return moves


def folder_content(path):
    """{path below the folder: content} of every file (a file: {"": content})."""
    if not os.path.isdir(path):
        with open(path, "rb") as handle:
            return {"": handle.read()}
    content = {}
    for folder, _, names in os.walk(path):
        for name in names:
            file = os.path.join(folder, name)
            with open(file, "rb") as handle:
                content[os.path.relpath(file, path)] = handle.read()
    return content


def run_tool(*arguments):
    return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL)


def study_arguments(**values):
    """The options of a study as build_matrix reads them."""
    arguments = dict(schemes=None, levels="1,2", buckets="1", bits="10", depth="3", nodes=None,
                     tt_value="1", tt_move="1", refs="1", time_stamp="1", flag="1",
                     keep_ply="default", baseline=False, check_bits=None, age_weight=None)
    arguments.update(values)
    return argparse.Namespace(**arguments)


# -- the parser, on captured output ---------------------------------------

def test_table_run_reads_every_search():
    # Captured with: -file opera.gam -test 12 -color white -depth 4
    # -scheme deep -table 2 -ttBits 10 (see tests/fixtures/study/README.md).
    # White's material falls to the endgame limit after move 16.
    records, endgame = parse.parse_test_output(captured("opera_deep_2levels.txt"))
    assert endgame
    assert [r["move"] for r in records] == [12, 13, 14, 15, 16]
    assert [r["game_move"] for r in records] == game_moves(OPERA)[22:32:2]
    assert records[0] == {
        "move": 12, "game_move": "e1-c1", "engine_move": "0-0-0",
        "nodes": 86496, "interior": 54209, "leaf": 32287, "quiescence": 51721,
        "nodes_per_second": 1466033, "table_positions_before": 0,
        "filled": 971, "fill_percent": 94.82, "reads": 147354, "hits": 413,
        "hit_percent": 0.28, "writes": 2485, "illegal_table_moves": 0,
        "moves_generated": 59679, "generator_calls": 2352,
        "moves_per_call": 25.37, "iterations": 4, "seconds": 0.06, "engine_keep_ply": 180}
    # The last search stops at a mate in two: three iterations.
    last = records[-1]
    assert (last["move"], last["game_move"], last["engine_move"]) == (16, "b3-b8", "b3-b8")
    assert (last["nodes"], last["iterations"], last["filled"]) == (7476, 3, 1024)
    assert last["table_positions_before"] == 1024


def test_one_level_run_in_a_game_that_reaches_the_endgame():
    # -file phalanx_hoichess.gam -test 25 -color white -depth 3
    # -scheme bigAll -table 1 -ttBits 12
    records, endgame = parse.parse_test_output(captured("phalanx_endgame.txt"))
    assert endgame
    assert [r["move"] for r in records] == [25, 26, 27, 28, 29]
    expected = game_moves(os.path.join(GAMES, "phalanx_hoichess.gam"))[48:58:2]
    assert [r["game_move"] for r in records] == expected
    for record in records:
        assert record["reads"] > 0
        assert record["hits"] <= record["reads"]
        assert record["iterations"] == 3


def test_run_without_table_has_no_table_numbers():
    # -file opera.gam -test 12 -color white -depth 4 -transpos 0
    records, _ = parse.parse_test_output(captured("opera_no_table.txt"), table_on=False)
    assert len(records) == 5
    assert records[0]["nodes"] == 96217
    for record in records:
        assert record["reads"] is None
        assert record["table_positions_before"] is None
        assert record["nodes"] > 0
        assert record["engine_move"] is not None


def cut_after_the_last_node_line(text):
    lines = text.splitlines()
    last_moves_line = max(i for i, line in enumerate(lines) if parse.GENERATED.match(line))
    return "\n".join(lines[:last_moves_line]) + "\n"


@pytest.mark.parametrize("broken, message", [
    pytest.param(cut_after_the_last_node_line, "statistics incomplete",
                 id="cut after the last node line"),
    pytest.param(lambda text: text.replace(
        "Game loaded", "ERROR: illegal move 'e2-e5'\nGame loaded", 1),
        "illegal move 'e2-e5'", id="illegal move in the game file"),
    pytest.param(lambda text: text.replace(
        "Game loaded", "ERROR: cannot open file 'games/x'\nGame not loaded", 1),
        "Game not loaded", id="game not loaded"),
    pytest.param(lambda text: "Game loaded\nERROR: Starting move '40' not possible\n",
                 "not possible", id="impossible start"),
    pytest.param(lambda text: "", "Game loaded", id="no game at all"),
])
def test_broken_output_is_refused(broken, message):
    with pytest.raises(parse.OutputError, match=re.escape(message)):
        parse.parse_test_output(broken(captured("opera_deep_2levels.txt")))


def without_the_last_search(text):
    return text[:text.rindex("\nCalculating move")] + "\n"


def without_the_second_search(text):
    return text[:text.index("\nCalculating move 13")] + text[text.index("\nCalculating move 14"):]


@pytest.mark.parametrize("broken, start, message", [
    pytest.param(without_the_last_search, 12, "closing lines", id="cut after a complete search"),
    pytest.param(lambda text: text[:text.rindex("Allocated move lists")], 12, "closing lines",
                 id="closing lines missing"),
    pytest.param(lambda text: text, 11, "first search is of move 12, not 11",
                 id="another first move"),
    pytest.param(without_the_second_search, 12, "skip or repeat", id="a search left out"),
])
def test_a_run_must_be_whole(broken, start, message):
    # A run's whole output: from its first move on, every move of the
    # colour, then the engine's closing lines.
    text = captured("opera_deep_2levels.txt")
    assert len(parse.parse_run_output(text, True, 12)[0]) == 5
    with pytest.raises(parse.OutputError, match=re.escape(message)):
        parse.parse_run_output(broken(text), True, start)


def test_percentages_of_empty_counts():
    # A search with no table read prints nan for the hit rate.
    text = ("Game loaded\n\nCalculating move 1\n"
            "[0 positions remaining in transposition table]\n"
            "10 nodes (int:1, leaf:0, quies:9), 0 n/s\n"
            "0 filled ( 0.00%), 0 reads, 0 hits (  nan%) 1 writes\n"
            "20 moves in 1 times (20.00)\nMy move:  e2-e4 \nForward:  d2-d4 \n")
    records, _ = parse.parse_test_output(text)
    assert math.isnan(records[0]["hit_percent"])
    assert records[0]["writes"] == 1
    assert records[0]["game_move"] == "d2-d4"
    assert records[0]["engine_move"] == "e2-e4"


# -- refused requests ------------------------------------------------------
# Each bad request ends with status 2 and a message naming the problem,
# before anything runs or is written. WORK stands for the test's folder.

@pytest.mark.parametrize("extra, message", [
    (["--schemes", "new,fast"], "unknown scheme 'fast'"),
    (["--levels", "2", "--bits", "7"], "7 is too small for a 2-level table"),
    (["--levels", "1", "--bits", "6"], "6 is too small for a 1-level table"),
    (["--bits", "31"], "31 is too large"),
    (["--bits", "ten"], "'ten' is not a number"),
    (["--levels", "3"], "1 or 2 levels, not 3"),
    (["--games", "WORK/missing.gam"], "no such game file"),
    (["--games", OPERA, OPERA], "have the same name"),
    (["--color", "red"], "'white' or 'black', not 'red'"),
    (["--depth", "0"], "--depth: 0 is outside 1..30"),
    (["--tt-value", "0,2"], "--tt-value: values must be 0 or 1"),
    (["--from", "0"], "--from: move numbers start at 1"),
    (["--jobs", "0"], "--jobs: at least 1"),
    (["--engine", "WORK/none"], "no executable engine"),
    (["--random-tab", "WORK/short.tab"], "is not a key file of 14800 bytes"),
    (["--keep-ply", "0,70000"], "--keep-ply: 70000 is outside 0..65535"),
    (["--keep-ply", "engine"], "--keep-ply: 'engine' is not a number"),
    (["--nodes", "4294967295"], "--nodes: 4294967295 is outside 1..4294967294"),
    (["--reference", "deep"], "--reference: 'none', SCHEME/LEVELS"),
    (["--reference", "fast/2"], "--reference: unknown scheme 'fast'"),
    (["--reference", "deep/3"], "--reference: a table has 1 or 2 levels"),
    (["--keys", "2", "--randomtab-tool", "WORK/none"], "--keys: no velmora-randomtab"),
    (["--engine", sys.executable], "does not report its limits"),
], ids=lambda value: " ".join(value) if isinstance(value, list) else None)
def test_bad_requests(engine, work, extra, message):
    with open(os.path.join(work, "short.tab"), "wb") as handle:
        handle.write(b"\0" * 100)
    out = os.path.join(work, "out")
    result = run_tool("--games", OPERA, "--depth", "2", "--engine", engine,
                      *[word.replace("WORK", work) for word in extra], "--out", out)
    assert result.returncode == 2, result.stderr
    assert message in result.stderr
    assert not os.path.exists(out)


@pytest.mark.parametrize("source, message", [
    (["--games", OPERA], "give --depth or --nodes"),
    (["--positions", "WORK/bad.epd", "--depth", "2"], "bad.epd:3: FEN needs eight ranks"),
    (["--positions", "WORK/short.epd", "--depth", "2"],
     "short.epd:1: rank 'K6' is not eight squares wide"),
    (["--positions", "WORK/none.epd", "--depth", "2"], "no such file"),
], ids=["no depth", "bad position", "short rank", "no position file"])
def test_bad_sources(engine, work, source, message):
    with open(os.path.join(work, "bad.epd"), "w") as handle:
        handle.write("# a comment\n8/8/8/8/8/8/8/K6k w - -\nrnbqkbnr/pppppppp w KQkq -\n")
    with open(os.path.join(work, "short.epd"), "w") as handle:
        handle.write("8/8/8/8/8/8/8/K6 w - -\n")
    result = run_tool(*[word.replace("WORK", work) for word in source], "--engine", engine,
                      "--out", os.path.join(work, "out"))
    assert result.returncode == 2
    assert message in result.stderr


# Nothing in a folder that is not a study of games is touched.
SMALLEST = ["--depth", "1", "--schemes", "new", "--levels", "1", "--bits", "8",
            "--keep-ply", "0"]


def foreign_folder(work):
    foreign = os.path.join(work, "foreign")
    os.makedirs(foreign)
    for name in ("results.csv", "notes.txt"):
        with open(os.path.join(foreign, name), "w") as handle:
            handle.write(f"someone's {name}\n")
    return foreign


def position_study(work, engine):
    positions = os.path.join(work, "one.epd")
    with open(positions, "w") as handle:
        handle.write("8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40\n")
    out = os.path.join(work, "positions")
    made = run_tool("plan", "--positions", positions, *SMALLEST, "--engine", engine, "--out", out)
    assert made.returncode == 0, made.stderr
    return out


def a_file(work, _engine=None):
    path = os.path.join(work, "a-file")
    with open(path, "w") as handle:
        handle.write("not a folder\n")
    return path


@pytest.mark.parametrize("make, message", [
    (lambda work, engine: foreign_folder(work), "is not empty and holds no study"),
    (position_study, "holds a study of positions, not of games"),
    (a_file, "exists and is not a directory"),
], ids=["foreign files", "study of positions", "a file"])
def test_out_that_holds_no_study_of_this_kind(engine, work, make, message):
    out = make(work, engine)
    before = folder_content(out)
    result = run_tool("--games", OPERA, *SMALLEST, "--engine", engine, "--out", out)
    assert result.returncode == 2, result.stderr
    assert message in result.stderr
    assert ("give --force" in result.stderr) == os.path.isdir(out)
    assert folder_content(out) == before


def test_force_writes_beside_foreign_files(engine, work):
    foreign = foreign_folder(work)
    forced = run_tool("--games", OPERA, *SMALLEST, "--force", "--engine", engine, "--out", foreign)
    assert forced.returncode == 0, forced.stderr
    assert folder_content(foreign)["notes.txt"] == b"someone's notes.txt\n"
    assert folder_content(foreign)["results.csv"].startswith(b"game,color,")


def test_limits_come_from_the_engine(engine):
    limits = engine_limits(engine)
    assert (limits["ttBits_min_1"], limits["ttBits_min_2"], limits["ttBits_max"],
            limits["depth_max"], limits["entry_bytes"]) == (7, 8, 30, 30, 20)


# -- a small real study ----------------------------------------------------

class SmallStudy:
    """White's moves of the Opera game from move 12, depth 3, two schemes,
    two organisations, two sizes and the run without a table."""

    SCHEMES = ["new", "deep"]
    BITS = [8, 12]
    LEVELS = [1, 2]

    def __init__(self, engine, folder):
        self.out = os.path.join(folder, "out")
        self.result = run_tool(
            "--games", OPERA, "--from", "12", "--color", "white", "--depth", "3",
            "--schemes", ",".join(self.SCHEMES), "--levels", "1,2",
            "--bits", ",".join(map(str, self.BITS)), "--keep-ply", "default", "--baseline",
            "--jobs", "2", "--engine", engine, "--out", self.out)
        with open(os.path.join(self.out, "results.csv"), newline="") as handle:
            self.rows = list(csv.DictReader(handle))

    def setting_rows(self, scheme, levels="", bits=""):
        return [row for row in self.rows if row["scheme"] == scheme
                and row["levels"] == str(levels) and row["bits"] == str(bits)]

    def read(self, name):
        with open(os.path.join(self.out, name)) as handle:
            return handle.read()


@pytest.fixture(scope="module")
def small_study(engine, tmp_path_factory):
    return SmallStudy(engine, str(tmp_path_factory.mktemp("small-study")))


def test_study_succeeds_and_prints_the_summary(small_study):
    assert small_study.result.returncode == 0, small_study.result.stderr
    assert small_study.result.stdout == small_study.read("summary.md")
    assert "[9/9]" in small_study.result.stderr


def test_one_row_per_searched_move_and_setting(small_study):
    # Moves 12 to 16: after 16...Nxb8 White's material is at the
    # engine's endgame limit and the test run stops.
    white_moves = game_moves(OPERA)[22:32:2]
    settings = [("none", "", "")] + [(s, l, b) for s in SmallStudy.SCHEMES
                                      for l in SmallStudy.LEVELS for b in SmallStudy.BITS]
    assert len(small_study.rows) == len(settings) * len(white_moves)
    header = list(small_study.rows[0])
    assert len(header) == len(set(header)), "column names must be unique"
    for scheme, levels, bits in settings:
        rows = small_study.setting_rows(scheme, levels, bits)
        assert [int(r["move"]) for r in rows] == list(range(12, 17)), (scheme, levels, bits)
        assert all(r["endgame_stop"] == "1" for r in rows)
        assert [r["game_move"] for r in rows] == white_moves
        assert all(r["depth"] == "3" and r["color"] == "white" for r in rows)


def test_table_counts_of_each_search(small_study):
    # The study asks the engine for its table counts: every table row has
    # them, and they fit the table line of the same search.
    table_rows = [row for row in small_study.rows if row["scheme"] != "none"]
    assert table_rows
    for row in table_rows:
        stores = sum(int(row[f"tt_store_{kind}"]) for kind in
                     ("empty", "stale", "replaced", "same", "moved", "dropped"))
        assert stores == int(row["writes"])
        assert int(row["tt_reads"]) == int(row["reads"])
        assert int(row["tt_hits_search"]) + int(row["tt_hits_quiesce"]) == int(row["hits"])
    assert all(row["tt_reads"] == "" for row in small_study.rows if row["scheme"] == "none")


def test_numbers_are_those_of_a_direct_engine_run(small_study, engine):
    setting = Setting(scheme="deep", levels=2, bits=12, depth=3, tt_value=1, tt_move=1,
                      refs=1, time_stamp=1, flag=1)
    direct = execute(engine, RANDOM_TAB, Run("opera.gam", OPERA, setting, 12, "white"), 60)
    rows = small_study.setting_rows("deep", 2, 12)
    for record, row in zip(direct.records, rows):
        for name in ("nodes", "interior", "leaf", "quiescence", "reads",
                     "hits", "writes", "filled", "moves_generated"):
            assert int(row[name]) == record[name], name
    assert len(direct.records) == len(rows)


def test_summary_totals_are_the_csv_sums(small_study):
    totals = {}
    for row in small_study.rows:
        key = (row["scheme"], row["levels"], row["bits"])
        totals[key] = totals.get(key, 0) + int(row["nodes"])
    section = small_study.read("summary.md").split("## Totals per setting")[1]
    table_rows = [line for line in section.splitlines()
                  if line.startswith("| ") and not line.startswith("| setting")]
    assert len(table_rows) == len(totals)
    for line in table_rows:
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if cells[0] == "no table":
            key = ("none", "", "")
        else:
            scheme, levels, size = cells[0].split(", ")
            key = (scheme, levels.split()[0], size[2:])
        assert int(cells[2]) == totals[key], cells[0]


def test_comparisons_against_the_run_without_a_table(small_study):
    # With --baseline the reference is the run without a table: each
    # setting's ratio per game is its nodes over the no-table nodes.
    with open(os.path.join(small_study.out, "ratios.csv"), newline="") as handle:
        ratios = list(csv.DictReader(handle))
    assert len(ratios) == len(SmallStudy.SCHEMES) * len(SmallStudy.LEVELS) * len(SmallStudy.BITS)
    none_nodes = sum(int(r["nodes"]) for r in small_study.setting_rows("none"))
    for ratio in ratios:
        nodes = sum(int(r["nodes"]) for r in
                    small_study.setting_rows(ratio["scheme"], ratio["levels"], ratio["bits"]))
        assert (int(ratio["nodes"]), int(ratio["reference_nodes"])) == (nodes, none_nodes)
    summary = small_study.read("summary.md")
    assert "Reference: the run without a table" in summary
    # One game: no interval, so nothing can be a finding.
    assert "None: no setting differs from its reference" in summary
    assert "- (one unit)" in summary


@needs_matplotlib
def test_plot_files_name_every_curve(small_study):
    with open(os.path.join(small_study.out, "nodes.png"), "rb") as handle:
        assert handle.read(8) == b"\x89PNG\r\n\x1a\n"
    tree = ElementTree.parse(os.path.join(small_study.out, "nodes.svg"))
    texts = {element.text for element in tree.getroot().iter("{http://www.w3.org/2000/svg}text")}
    for label in ("new, 1 level", "new, 2 levels", "deep, 1 level", "reference (= 1)",
                  "2^8", "2^12"):
        assert label in texts


def test_failed_run_keeps_earlier_outputs(engine, work):
    # A study, then one in the same folder with a game the engine refuses.
    out = os.path.join(work, "failing")
    earlier = run_tool("--games", OPERA, "--depth", "1", "--bits", "8", "--schemes",
                       "new", "--levels", "1", "--keep-ply", "0", "--engine", engine,
                       "--out", out)
    assert earlier.returncode == 0, earlier.stderr
    names = ["results.csv", "ratios.csv", "summary.md"] + (
        ["nodes.png", "nodes.svg"] if importlib.util.find_spec("matplotlib") else [])
    before = {name: folder_content(os.path.join(out, name)) for name in names}
    bad_game = os.path.join(work, "bad.gam")
    with open(bad_game, "w") as handle:
        handle.write("% a game with an impossible move\n1. e2e4 e7e5 2. e4e5 b8c6\n")
    result = run_tool("--games", bad_game, "--depth", "1", "--bits", "8",
                      "--schemes", "new", "--engine", engine, "--out", out)
    assert result.returncode == 1
    assert "illegal move 'e4-e5'" in result.stderr
    assert {name: folder_content(os.path.join(out, name)) for name in names} == before


# -- files renamed into place together ------------------------------------

@pytest.mark.parametrize("when, expected", [("writing", b"old\n"), ("renaming", b"new\n")])
def test_interrupts_while_files_are_written(work, monkeypatch, when, expected):
    # An interrupt is held back while the files are written: one before the
    # renames leaves every old file, one during them every new one, and
    # neither leaves a temporary.
    paths = [os.path.join(work, name) for name in ("a.csv", "b.md", "c.svg")]
    for path in paths:
        with open(path, "w") as handle:
            handle.write("old\n")
    replace = os.replace

    def interrupted_replace(source, target):
        replace(source, target)
        os.kill(os.getpid(), signal.SIGINT)
    new_files = files.NewFiles()
    with pytest.raises(KeyboardInterrupt):
        with new_files:
            for path in paths:
                new_files.write(path, "new\n")
                if when == "writing":
                    os.kill(os.getpid(), signal.SIGINT)
            monkeypatch.setattr(os, "replace", interrupted_replace)
            try:
                new_files.commit()
            finally:
                monkeypatch.undo()
    assert new_files.committed == (when == "renaming")
    assert [folder_content(path)[""] for path in paths] == [expected] * 3
    assert sorted(os.listdir(work)) == ["a.csv", "b.md", "c.svg"]

def test_interrupt_just_after_a_file_is_renamed(work, monkeypatch):
    # One file written whole, as a study keeps each run, holds no signal:
    # the interrupt must come through as one, the new file in place.
    path = os.path.join(work, "run.json")
    replace = os.replace

    def interrupted_replace(source, target):
        replace(source, target)
        os.kill(os.getpid(), signal.SIGINT)
    monkeypatch.setattr(os, "replace", interrupted_replace)
    with pytest.raises(KeyboardInterrupt):
        files.write_atomically(path, "new\n")
    monkeypatch.undo()
    assert folder_content(work) == {"run.json": b"new\n"}


# -- buckets, verification bits and age weights as axes ---------------------
# Only the combinations the engine takes are run, a request with none is
# refused, and a real run carries the options and its false-hit counts.

def bucket_matrix(engine, known, **changes):
    """The matrix of a bucket study with these changes, and the engine's
    `known` schemes."""
    values = dict(schemes="deep,shallowest,agedDepth", buckets="1,4", age_weight="1,3")
    values.update(changes)
    return build_matrix(study_arguments(**values), engine_limits(engine), known)[0]


def test_only_combinations_the_engine_takes(engine, schemes):
    assert [(s.scheme, s.levels, s.bucket, s.age_weight)
            for s in bucket_matrix(engine, schemes)] == [
        ("deep", 1, None, None), ("deep", 2, None, None), ("shallowest", 1, 4, None),
        ("agedDepth", 1, None, 1), ("agedDepth", 1, None, 3), ("agedDepth", 1, 4, 1),
        ("agedDepth", 1, 4, 3), ("agedDepth", 2, None, 1), ("agedDepth", 2, None, 3)]
    bucketed = bucket_matrix(engine, schemes, schemes="shallowest", levels="1", buckets="4",
                             check_bits="20", age_weight=None)[0]
    arguments = bucketed.engine_arguments()
    assert arguments[arguments.index("-bucket") + 1] == "4"
    assert arguments[arguments.index("-checkBits") + 1] == "20"
    assert "-ageWeight" not in arguments
    # Compared at equal bytes: the reference of a bucket is the classic table.
    reference = reference_settings([bucketed], parse_reference("deep/2", schemes))(bucketed)
    assert (reference.scheme, reference.levels, reference.bucket, reference.bits) == \
        ("deep", 2, None, 10)


@pytest.mark.parametrize("changes, message", [
    (dict(schemes="deep", buckets="1,4"), "a bucket of 4 needs one of the schemes"),
    (dict(schemes="deep", buckets="4"), "deep has no table"),
    (dict(schemes="shallowest", buckets="1"), "shallowest has no table"),
    (dict(buckets="3"), "1, 2, 4 or 8 entries, not 3"),
    (dict(schemes="smallest", levels="1", buckets="8", bits="9"),
     "9 is too small for a bucket of 8 (at least 10)"),
    (dict(check_bits="65"), "--check-bits: 65 is outside 0..64"),
], ids=lambda value: " ".join(f"{k}={v}" for k, v in value.items())
    if isinstance(value, dict) else None)
def test_requests_without_a_table_are_refused(engine, schemes, changes, message):
    with pytest.raises(SettingsError) as raised:
        bucket_matrix(engine, schemes, **changes)
    assert message in str(raised.value)


def test_a_bucketed_run_counts_false_hits(engine):
    game = os.path.join(GAMES, "immortal.gam")
    rows = {}
    for check in (64, 0):
        setting = Setting(scheme="agedDepth", levels=1, bits=10, depth=3, tt_value=1,
                          tt_move=1, time_stamp=1, flag=1, bucket=4, check_bits=check,
                          age_weight=2, table_stats=1)
        result = execute(engine, RANDOM_TAB, Run("immortal.gam", game, setting, 1, "white"), 120)
        rows[check] = result.records
    assert len(rows[64]) > 10
    assert sum(r["tt_false_hits"] for r in rows[64]) == 0
    assert sum(r["tt_false_hits"] for r in rows[0]) > 0


# -- the engine's schemes ----------------------------------------------------

def engine_refuses(engine, work, *options):
    """Whether the engine itself, started with these options, refuses them."""
    shutil.copy(RANDOM_TAB, work)
    started = subprocess.run([engine, *options], cwd=work, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=60)
    return any(line.startswith("ERROR: ") for line in started.stdout.splitlines())


@pytest.mark.parametrize("bucket", ["1", "2"])
def test_the_study_refuses_what_the_engine_refuses(engine, schemes, work, bucket):
    # A setting the study lets through runs (status 0); one it refuses
    # (status 2) is one the engine refuses too.
    assert schemes.classic and schemes.bucket_only
    assert set(schemes.bucket_only) < set(schemes.policies)
    for name in schemes.names:
        result = run_tool("--games", OPERA, "--depth", "1", "--schemes", name, "--levels", "1",
                          "--buckets", bucket, "--bits", "10", "--keep-ply", "0",
                          "--engine", engine, "--out", os.path.join(work, name))
        runs = name in (schemes.policies if bucket == "2" else
                        set(schemes.names) - set(schemes.bucket_only))
        assert result.returncode == (0 if runs else 2), (name, result.stderr)
        assert engine_refuses(engine, work, "-scheme", name, "-table", "1", "-bucket", bucket,
                              "-ttBits", "10") != runs, name


def test_the_engine_decides_the_schemes(engine, work):
    # An engine that names a tenth scheme for every table and no longer
    # takes agedDepth in a bucket gets a study that does the same.
    other = os.path.join(work, "engine.sh")
    with open(other, "w") as handle:
        handle.write(f"""#!/bin/sh
'{engine}' "$@" | sed -e '/^schemes: /s/$/ tenth/' -e '/^level_schemes: /s/$/ tenth/' \\
    -e '/^bucket_schemes: /s/agedDepth/tenth/'
""")
    os.chmod(other, 0o755)
    schemes = engine_schemes(other)
    limits = engine_limits(other)

    def matrix(**values):
        return [(s.scheme, s.bucket) for s in
                build_matrix(study_arguments(levels="1", **values), limits, schemes)[0]]
    assert matrix(schemes="tenth", buckets="1,2") == [("tenth", None), ("tenth", 2)]
    assert matrix(schemes="agedDepth,tenth", buckets="1,2") == \
        [("agedDepth", None), ("tenth", None), ("tenth", 2)]
    with pytest.raises(SettingsError, match="agedDepth has no table"):
        matrix(schemes="agedDepth", buckets="2")
    # The default: the schemes for one or two levels only, agedDepth now too.
    assert [name for name, _ in matrix()] == ["new", "old", "deep", "big1", "bigAll", "agedDepth"]
    helped = run_tool("--engine", other, "--help").stdout
    assert "the policies shallowest, smallest, alwaysDepth, tenth" in " ".join(helped.split())


def test_the_classic_schemes_are_the_default(engine, schemes):
    # Named in the help as the engine names them.
    helped = run_tool("--engine", engine, "--help").stdout
    assert "replacement schemes, from " + ", ".join(schemes.classic) in " ".join(helped.split())
    default = build_matrix(study_arguments(levels="1"), engine_limits(engine), schemes)[0]
    assert [s.scheme for s in default] == list(schemes.classic)


# -- the table-stats line ----------------------------------------------------

def test_every_pair_becomes_a_column():
    # Captured with -tableStats 1 (tests/fixtures/study/README.md); one
    # name the parser has never seen is added to the first line.
    text = captured("opera_table_stats.txt").replace(
        "collisions=1869", "collisions=1869 buckets_probed=7", 1)
    records, _ = parse.parse_test_output(text)
    assert len(records) == 5
    first = records[0]
    assert (first["tt_reads"], first["tt_hits_search"], first["tt_store_empty"],
            first["tt_store_moved"], first["tt_collisions"],
            first["tt_buckets_probed"]) == (147354, 413, 504, 1416, 1869, 7)
    assert "tt_buckets_probed" not in records[1]
    for record in records:
        # The counts belong to their own search: the line's reads are the
        # table line's, and the stores add up to its writes.
        assert record["tt_reads"] == record["reads"]
        assert sum(record[f"tt_store_{kind}"] for kind in
                   ("empty", "stale", "replaced", "same", "moved", "dropped")) == record["writes"]
    columns = parse.stats_columns(records)
    assert columns[:3] == ["tt_reads", "tt_hits_search", "tt_hits_quiesce"]
    assert columns[-1] == "tt_buckets_probed"


@pytest.mark.parametrize("broken", ["reads=12x", "reads", "=5", "reads=-1"])
def test_bad_pairs_are_refused(broken):
    text = captured("opera_table_stats.txt")
    with pytest.raises(parse.OutputError, match="is not name=count"):
        parse.parse_test_output(text.replace("reads=147354", broken, 1))


# -- intervals ---------------------------------------------------------------

E = math.exp


@pytest.mark.parametrize("ratios, mean, low, high, better, worse", [
    # logs -0.1, 0, -0.2: mean -0.1, sd 0.1, t(2) = 4.3027
    ([E(-0.1), E(0.0), E(-0.2)], E(-0.1), E(-0.1 - 4.302653 * 0.1 / math.sqrt(3)),
     E(-0.1 + 4.302653 * 0.1 / math.sqrt(3)), 2, 0),
    # logs +-ln 2: mean 0, sd ln2 * sqrt 2, t(1) = 12.7062
    ([2.0, 0.5], 1.0, E(-12.706205 * math.log(2)), E(12.706205 * math.log(2)), 1, 1),
    # equal ratios: no spread, the interval is the point
    ([0.9] * 4, 0.9, 0.9, 0.9, 4, 0),
], ids=["three units", "two units", "no spread"])
def test_known_ratios(ratios, mean, low, high, better, worse):
    result = stats.compare(ratios)
    for found, known in ((result.mean, mean), (result.low, low), (result.high, high)):
        assert math.isclose(found, known, rel_tol=1e-6), (found, known)
    assert (result.better, result.worse, result.units) == (better, worse, len(ratios))


def test_which_intervals_exclude_one():
    assert stats.compare([0.9] * 4).excludes_one
    assert not stats.compare([2.0, 0.5]).excludes_one
    one = stats.compare([0.5])
    assert (one.low, one.high, one.excludes_one) == (None, None, False)


@pytest.mark.parametrize("freedom, value", [(1, 12.7062), (4, 2.7764), (9, 2.2622),
                                            (29, 2.0452), (99, 1.9842)])
def test_t_quantiles(freedom, value):
    assert round(stats.t_quantile(0.975, freedom) - value, 4) == 0


@pytest.mark.parametrize("ratios", [[], [1.0, 0.0], [-1.0]])
def test_bad_ratios_are_refused(ratios):
    with pytest.raises(ValueError):
        stats.compare(ratios)


# -- the reference of each setting -------------------------------------------

def made_outcomes(nodes):
    """Outcomes from {(setting, unit): nodes}, one search each."""
    return [Outcome(unit, setting, None, [{"nodes": count, "reads": 0, "hits": 0, "writes": 0,
                                           "fill_percent": 0.0}])
            for (setting, unit), count in nodes.items()]


def setting(scheme, levels=None, bits=None, **others):
    if scheme == NO_TABLE:
        return Setting(scheme=NO_TABLE, depth=4)
    return Setting(scheme=scheme, levels=levels, bits=bits, depth=4, **others)


@pytest.mark.parametrize("text, wanted, expected", [
    ("deep/2", setting("new", 1, 14), setting("deep", 2, 14)),
    ("deep/2", setting("deep", 1, 10), setting("deep", 2, 10)),
    ("deep/2", setting(NO_TABLE), None),
    ("none", setting("new", 2, 10), setting(NO_TABLE)),
    ("new/1/10", setting("deep", 2, 14), setting("new", 1, 10)),
    # two-level old stores as two-level new, which stands in for it
    ("old/2", setting("deep", 1, 14), setting("new", 2, 14)),
], ids=lambda value: value.label() if isinstance(value, Setting) else None)
def test_reference_per_setting(schemes, text, wanted, expected):
    matrix = [setting(NO_TABLE)] + [setting(s, l, b) for s in ("new", "deep")
                                    for l in (1, 2) for b in (10, 14)]
    of = reference_settings(matrix, parse_reference(text, schemes))
    assert of(wanted) == expected


def test_missing_references_are_added(schemes):
    matrix = [setting("new", 1, 10), setting("new", 1, 12)]
    of = reference_settings(matrix, parse_reference("deep/2", schemes))
    assert add_references(matrix, of)[2:] == [setting("deep", 2, 10), setting("deep", 2, 12)]


def test_ratios_and_findings(schemes):
    reference = setting("deep", 2, 10)
    clear = setting("new", 1, 10)     # 10 % fewer nodes in every game
    unclear = setting("big1", 1, 10)  # better in one game, worse in another
    nodes = {}
    for number, base in enumerate((1000, 2000, 3000, 4000)):
        unit = f"game{number}"
        nodes[(reference, unit)] = base
        nodes[(clear, unit)] = base * 9 // 10
        nodes[(unclear, unit)] = base * (11 if number % 2 else 9) // 10
    of = reference_settings(list({s for s, _ in nodes}), parse_reference("deep/2", schemes))
    comparisons = report.compare_all(made_outcomes(nodes), of)
    assert list(comparisons) == [clear, unclear]
    assert round(comparisons[clear].result.mean - 0.9, 7) == 0
    assert comparisons[clear].result.better == 4
    assert not comparisons[unclear].result.excludes_one
    text = report.StudyText(description="made up", reference="deep, 2 levels",
                            unit="game", merged=[], keys=[None])
    summary = report.summary_markdown(made_outcomes(nodes), of, text)
    findings = summary.split("## Findings")[1].split("## No difference")[0]
    others = summary.split("## No difference")[1].split("## ")[0]
    assert "| new, 1 level, 2^10 | 0.900 | 0.900-0.900   | 4/4" in findings
    assert "big1" not in findings
    assert "big1, 1 level, 2^10" in others
    # logs ln 0.9, ln 1.1 twice each: mean -0.005, sd 0.1159, t(3) = 3.1824
    assert "| big1, 1 level, 2^10 | 0.995 | 0.827-1.196   | 2/4" in others


def test_alike_settings_run_once(engine, schemes):
    limits = engine_limits(engine)
    arguments = study_arguments(schemes="new,old,deep", bits="8", keep_ply="default")
    matrix, merged = build_matrix(arguments, limits, schemes)
    assert [(s.scheme, s.levels) for s in matrix] == \
        [("new", 1), ("new", 2), ("old", 1), ("deep", 1), ("deep", 2)]
    assert merged == [("old", 2)]
    # Without new, two-level old is run as it is.
    arguments.schemes = "old"
    assert [(s.scheme, s.levels) for s in build_matrix(arguments, limits, schemes)[0]] == \
        [("old", 1), ("old", 2)]


def test_alike_settings_give_the_same_numbers(engine):
    # What makes the merge sound: the engine's numbers are the same.
    game = os.path.join(GAMES, "immortal.gam")
    counts = []
    for old, new in ALIKE.items():
        for scheme, levels in (old, new):
            alike = Setting(scheme=scheme, levels=levels, bits=8, depth=4, tt_value=1,
                            tt_move=1, time_stamp=1, flag=1, keep_ply=0)
            result = execute(engine, RANDOM_TAB, Run("immortal.gam", game, alike, 1, "white"), 120)
            counts.append([(r["nodes"], r["hits"], r["writes"], r["engine_move"])
                           for r in result.records])
    assert counts[0] == counts[1]
    assert len(counts[0]) > 10


# -- independent positions and key files --------------------------------------

POSITIONS = (
    '# three positions, both colours\n'
    'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id "ruy";\n'
    'r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3\n'
    '8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40\n')


class PositionStudy:
    """A study of three independent positions, run twice with the same
    command into two folders."""

    def __init__(self, engine, folder):
        self.work = folder
        self.file = os.path.join(folder, "three.epd")
        with open(self.file, "w") as handle:
            handle.write(POSITIONS)
        common = ["--positions", self.file, "--depth", "4", "--schemes", "new,old,deep",
                  "--bits", "8,10", "--engine", engine]
        self.first = run_tool(*common, "--jobs", "3", "--out", os.path.join(folder, "a"))
        self.again = run_tool(*common, "--jobs", "1", "--out", os.path.join(folder, "b"))
        with open(os.path.join(folder, "a", "results.csv"), newline="") as handle:
            self.rows = list(csv.DictReader(handle))


@pytest.fixture(scope="module")
def position_study_run(engine, tmp_path_factory):
    return PositionStudy(engine, str(tmp_path_factory.mktemp("positions")))


def test_each_position_alone_from_an_empty_table(position_study_run):
    study = position_study_run
    assert study.first.returncode == 0, study.first.stderr
    # new, old and deep, two levels each, but two-level new stands for
    # two-level old too; two sizes, two keep-ply values: 5 * 2 * 2.
    assert len(study.rows) == 3 * 20
    assert {(r["game"], r["color"]) for r in study.rows} == {
        ("pos00001.gam", "white"), ("pos00002.gam", "black"), ("pos00003.gam", "white")}
    for row in study.rows:
        assert row["table_positions_before"] == "0"
        assert row["move"] == ""
    assert {r["keep_ply"] for r in study.rows} == {"0", ""}


def test_numbers_are_those_of_the_engine_one_shot_search(position_study_run, engine, work):
    # The black position searched by hand from a set-up game file.
    os.mkdir(os.path.join(work, "games"))
    shutil.copyfile(RANDOM_TAB, os.path.join(work, "random.tab"))
    fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq -"
    with open(os.path.join(work, "games", "p.gam"), "w") as handle:
        handle.write("\n".join(pgn2game.fen_to_setup(fen)) + "\n")
    output = subprocess.run(
        [engine, "-file", "p.gam", "-color", "black", "-depth", "4", "-scheme", "deep",
         "-table", "2", "-ttBits", "10", "-keepPly", "0"],
        cwd=work, capture_output=True, text=True, stdin=subprocess.DEVNULL).stdout
    nodes = int(re.search(r"^(\d+) nodes \(", output, re.M).group(1))
    row = [r for r in position_study_run.rows if r["game"] == "pos00002.gam"
           and r["scheme"] == "deep" and r["levels"] == "2" and r["bits"] == "10"
           and r["keep_ply"] == "0"]
    assert len(row) == 1
    assert int(row[0]["nodes"]) == nodes


def test_same_command_same_summary(position_study_run):
    study = position_study_run
    assert study.again.returncode == 0, study.again.stderr
    with open(os.path.join(study.work, "a", "summary.md")) as first, \
            open(os.path.join(study.work, "b", "summary.md")) as second:
        one, two = first.read(), second.read()
    assert one.replace("/a`", "/b`") == two
    assert "Positions: pos00001.gam (1 search), pos00002.gam (1 search)" in one
    assert "keep ply 0 = aged at every search" in one
    assert "Two-level new and old store alike" in one
    assert not re.search(r"\bseconds\b|n/s", one)


def test_key_files_repeat_the_study(position_study_run, engine, randomtab_tool, work):
    out = os.path.join(work, "keys")
    result = run_tool("--positions", position_study_run.file, "--depth", "5", "--schemes",
                      "deep,big1", "--levels", "2", "--bits", "8", "--keep-ply", "0",
                      "--keys", "2", "--engine", engine, "--randomtab-tool", randomtab_tool,
                      "--out", out)
    assert result.returncode == 0, result.stderr
    with open(os.path.join(out, "results.csv"), newline="") as handle:
        rows = list(csv.DictReader(handle))
    assert sorted({r["key"] for r in rows}) == ["1", "2"]
    by_key = {}
    for row in rows:
        by_key.setdefault(row["key"], []).append(int(row["nodes"]))
    assert by_key["1"] != by_key["2"], "other keys, other node counts"
    with open(os.path.join(out, "summary.md")) as handle:
        summary = handle.read()
    assert "## Key files: the ratio with each key file" in summary
    assert "velmora-randomtab seeds 1, 2" in summary


def test_links_are_replaced_not_written_through(position_study_run, engine, randomtab_tool,
                                                work):
    out = os.path.join(work, "links")
    study = ["--positions", position_study_run.file, "--depth", "2", "--schemes", "new,deep",
             "--levels", "2", "--bits", "8", "--keep-ply", "0", "--keys", "1",
             "--engine", engine, "--randomtab-tool", randomtab_tool, "--out", out]
    first = run_tool(*study)
    assert first.returncode == 0, first.stderr
    victims = os.path.join(work, "victims")
    os.makedirs(victims)
    names = [os.path.join("inputs", "games", "pos00001.gam"),
             os.path.join("inputs", "random1.tab"), "results.csv", "summary.md"]
    for name in names:
        victim = os.path.join(victims, name.replace(os.sep, "-"))
        with open(victim, "w") as handle:
            handle.write("someone else's file\n")
        os.unlink(os.path.join(out, name))
        os.symlink(victim, os.path.join(out, name))
    again = run_tool(*study)
    assert again.returncode == 0, again.stderr
    for name in names:
        assert not os.path.islink(os.path.join(out, name)), name
        assert os.path.isfile(os.path.join(out, name)), name
    assert set(folder_content(victims).values()) == {b"someone else's file\n"}


# -- the plot ------------------------------------------------------------------

@needs_matplotlib
def test_twenty_curves_with_a_legend_entry_each(schemes, work):
    # Five schemes, two levels and two values of one switch: twenty curves
    # in one panel.
    from velmora_tools.study import plot
    comparisons = {}
    for number, (scheme, levels, move) in enumerate(
            (s, l, m) for s in schemes.classic for l in (1, 2) for m in (0, 1)):
        for bits in (10, 12, 14, 16, 18):
            curve = Setting(scheme=scheme, levels=levels, bits=bits, depth=5,
                            tt_move=move, tt_value=1, time_stamp=1, flag=1)
            spread = 0.02 + 0.002 * number
            mean = 1 + 0.01 * (number - 10) / (bits - 8)
            comparisons[curve] = report.SettingComparison(
                None, {}, stats.Comparison(9, mean, mean - spread, mean + spread, 4, 5), {})
    paths = [os.path.join(work, "twenty.png"), os.path.join(work, "twenty.svg")]
    assert plot.plot_ratios(comparisons, [], "deep, 2 levels", "twenty curves", paths,
                            schemes=schemes.names)
    for path in paths:
        assert os.path.getsize(path) > 10000
    if os.environ.get("TT_STUDY_KEEP_PLOT"):
        shutil.copyfile(paths[0], os.environ["TT_STUDY_KEEP_PLOT"])
    tree = ElementTree.parse(paths[1])
    texts = [e.text for e in tree.getroot().iter("{http://www.w3.org/2000/svg}text")]
    labels = [t for t in texts if t and "level" in t and "(tt move" in t]
    assert len(set(labels)) == 20


# -- the PGN converter ---------------------------------------------------------
# A set-up game with castling on both sides, a Black rook move from e8 to g8
# (which must not become castling) and a promotion.

CONVERTER_PGN = ('[Event "converter test"]\n[White "A"]\n[Black "B"]\n[SetUp "1"]\n'
                 '[FEN "r3k2r/pP5p/5q2/2n5/1n6/8/P1Q4P/R3K2R b KQkq - 0 1"]\n\n'
                 '1... O-O 2. O-O-O Kh8 3. bxa8=Q Rfe8 4. Qb7 Rg8 5. Qa8 Re8 *\n')


def convert(work, text, *extra):
    source = os.path.join(work, "game.pgn")
    with open(source, "w") as handle:
        handle.write(text)
    target = os.path.join(work, "game.gam")
    assert pgn2game.main([source, target, "--pgn-extract", PGN_EXTRACT, *extra]) == 0
    with open(target) as handle:
        return handle.read()


@needs_pgn_extract
def test_set_up_castling_and_promotion(work):
    text = convert(work, CONVERTER_PGN, "--source", "made up for the test")
    assert text.splitlines() == [
        "% made up for the test",
        "% Converted from PGN with pgn-extract -Wxolalg (tools/tt_study/pgn2game.py)",
        "% Set-up from FEN r3k2r/pP5p/5q2/2n5/1n6/8/P1Q4P/R3K2R b KQkq - 0 1",
        "b7 a2 Qc2 h2 Ra1 Ke1 Rh1",
        "Ra8 Ke8 Rh8 a7 h7 Qf6 Nc5 Nb4",
        "BTM WS WL BS BL",
        "1. e8g8 2. e1c1 g8h8 3. b7a8 f8e8 4. a8b7 e8-g8 5. b7a8 g8e8",
    ]


@needs_pgn_extract
def test_engine_loads_the_converted_game(engine, work):
    path = os.path.join(work, "converted.gam")
    with open(path, "w") as handle:
        handle.write(convert(work, CONVERTER_PGN))
    quick = Setting(scheme=NO_TABLE, depth=1, refs=0)
    result = execute(engine, RANDOM_TAB, Run("converted.gam", path, quick, 1, "black"), 60)
    assert [r["game_move"] for r in result.records] == \
        ["0-0", "g8-h8", "f8-e8", "e8-g8", "g8-e8"]


@needs_pgn_extract
def test_under_promotions_keep_their_piece(engine, work):
    # Every kind of promotion for both colours; the promoted knights move
    # afterwards as only knights can, so a queen in their place would make
    # the engine refuse the game.
    with open(os.path.join(FIXTURES, "underpromotion.pgn")) as handle:
        text = convert(work, handle.read())
    assert text.splitlines()[-2:] == [
        "1. a7a8n g2g1r 2. e1d2 c2c1b 3. d2d3 h2h1n 4. b7b8 e8f7",
        "5. a8c7 h1f2 6. d3c2",
    ]
    os.mkdir(os.path.join(work, "games"))
    with open(os.path.join(work, "games", "promotions.gam"), "w") as handle:
        handle.write(text)
    shutil.copy(RANDOM_TAB, work)
    result = subprocess.run([engine, "-file", "promotions.gam", "-depth", "2",
                             "-color", "black"], cwd=work, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "ERROR" not in result.stdout
    assert "Game loaded" in result.stdout
    assert "My move:" in result.stdout


@pytest.mark.parametrize("tokens, white_first, moves", [
    (["1.", "O-O", "O-O", "2.", "O-O-O", "O-O-O"], True, ["e1g1", "e8g8", "e1c1", "e8c8"]),
    # Black first: Black's rook and queen moves between the castling
    # squares keep a hyphen; White's are safe without one.
    (["1...", "Re8-g8", "2.", "Re1-c1", "Qe1xc1", "3.", "Rg1-e1", "Re8-c8"], False,
     ["e8-g8", "e1c1", "e1-c1", "g1e1", "e8-c8"]),
    (["1.", "e7-e8Q", "b2-b1Q"], True, ["e7e8", "b2b1"]),
], ids=["castling", "black first", "promotions"])
def test_moves_that_the_engine_would_take_for_castling(tokens, white_first, moves):
    assert pgn2game.convert_moves(tokens, white_first) == moves


@pytest.mark.parametrize("fen, lines", [
    ("8/8/8/8/4Pp2/8/8/K6k b - e3 0 1", ["e4 Ka1", "f4 Kh1", "BTM e3"]),
    ("4k3/8/8/8/8/8/8/4K2R w K - 0 1", ["Ke1 Rh1", "Ke8", "WTM WS"]),
])
def test_fen_words(fen, lines):
    assert pgn2game.fen_to_setup(fen) == lines


@pytest.mark.parametrize("fen, message", [
    ("8/8/8/8/8/8/8/K6k w", "incomplete FEN"),
    ("8/8/8/8/8/8/K6k w - -", "FEN needs eight ranks"),
    ("8/8/8/8/8/8/8/K6x w - -", "unknown piece 'x'"),
    ("8/8/8/8/8/8/8/K7k w - -", "rank 'K7k' is not eight squares wide"),
    ("8/8/8/8/8/8/8/K5k w - -", "rank 'K5k' is not eight squares wide"),
    ("8/8/8/8/8/8/8/K6k x - -", "side to move must be w or b"),
    ("8/8/8/8/8/8/8/K6k w X -", "castling 'X' not supported"),
])
def test_bad_fens_are_refused(fen, message):
    with pytest.raises(pgn2game.ConversionError, match=re.escape(message)):
        pgn2game.fen_to_setup(fen)
