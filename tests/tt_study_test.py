#!/usr/bin/python3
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

Run by CTest as: tt_study_test.py --engine PATH-OF-velmora
"""

import argparse
import csv
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

# CTest puts tools/ on PYTHONPATH, where the velmora_tools package lives.
from velmora_tools import files, pgn2game
from velmora_tools.gui import find_program
from velmora_tools.study import parse, report, stats
from velmora_tools.study.report import Outcome
from velmora_tools.study.runs import execute
from velmora_tools.study.settings import (ALIKE, NO_TABLE, Run, Setting, SettingsError,
                                          add_references, build_matrix, engine_limits,
                                          engine_schemes, parse_reference, reference_settings)

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TOOL = os.path.join(SOURCE, "tools", "tt-study")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "study")
RANDOM_TAB = os.path.join(SOURCE, "tests", "fixtures", "random.tab")
GAMES = os.path.join(SOURCE, "games")
ENGINE = None  # from --engine
RANDOMTAB_TOOL = None  # from --randomtab
PGN_EXTRACT = find_program("pgn-extract")
try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False
NO_MATPLOTLIB = "python3-matplotlib is not installed"


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="latin-1") as handle:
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


class ParseCapturedOutput(unittest.TestCase):
    """Statistics blocks as the engine printed them."""

    def test_table_run_reads_every_search(self):
        # Captured with: -file opera.gam -test 12 -color white -depth 4
        # -scheme deep -table 2 -ttBits 10 (see tests/fixtures/study/README.md).
        # White's material falls to the endgame limit after move 16.
        records, endgame = parse.parse_test_output(fixture("opera_deep_2levels.txt"))
        self.assertTrue(endgame)
        self.assertEqual([r["move"] for r in records], [12, 13, 14, 15, 16])
        expected = game_moves(os.path.join(GAMES, "opera.gam"))[22:32:2]
        self.assertEqual([r["game_move"] for r in records], expected)
        self.assertEqual(records[0], {
            "move": 12, "game_move": "e1-c1", "engine_move": "0-0-0",
            "nodes": 86496, "interior": 54209, "leaf": 32287, "quiescence": 51721,
            "nodes_per_second": 1466033, "table_positions_before": 0,
            "filled": 971, "fill_percent": 94.82, "reads": 147354, "hits": 413,
            "hit_percent": 0.28, "writes": 2485, "illegal_table_moves": 0,
            "moves_generated": 59679, "generator_calls": 2352,
            "moves_per_call": 25.37, "iterations": 4, "seconds": 0.06, "engine_keep_ply": 180})
        # The last search stops at a mate in two: three iterations.
        last = records[-1]
        self.assertEqual((last["move"], last["game_move"], last["engine_move"]),
                         (16, "b3-b8", "b3-b8"))
        self.assertEqual((last["nodes"], last["iterations"], last["filled"]), (7476, 3, 1024))
        self.assertEqual(last["table_positions_before"], 1024)

    def test_one_level_run_in_a_game_that_reaches_the_endgame(self):
        # -file phalanx_hoichess.gam -test 25 -color white -depth 3
        # -scheme bigAll -table 1 -ttBits 12
        records, endgame = parse.parse_test_output(fixture("phalanx_endgame.txt"))
        self.assertTrue(endgame)
        self.assertEqual([r["move"] for r in records], [25, 26, 27, 28, 29])
        expected = game_moves(os.path.join(GAMES, "phalanx_hoichess.gam"))[48:58:2]
        self.assertEqual([r["game_move"] for r in records], expected)
        for record in records:
            self.assertGreater(record["reads"], 0)
            self.assertLessEqual(record["hits"], record["reads"])
            self.assertEqual(record["iterations"], 3)

    def test_run_without_table_has_no_table_numbers(self):
        # -file opera.gam -test 12 -color white -depth 4 -transpos 0
        records, _ = parse.parse_test_output(fixture("opera_no_table.txt"), table_on=False)
        self.assertEqual(len(records), 5)
        self.assertEqual(records[0]["nodes"], 96217)
        for record in records:
            self.assertIsNone(record["reads"])
            self.assertIsNone(record["table_positions_before"])
            self.assertGreater(record["nodes"], 0)
            self.assertIsNotNone(record["engine_move"])

    def test_broken_output_is_refused(self):
        text = fixture("opera_deep_2levels.txt")
        lines = text.splitlines()
        last_moves_line = max(i for i, line in enumerate(lines)
                              if parse.GENERATED.match(line))
        cases = [
            ("cut after the last node line",
             "\n".join(lines[:last_moves_line]) + "\n", "statistics incomplete"),
            ("illegal move in the game file",
             text.replace("Game loaded", "ERROR: illegal move 'e2-e5'\nGame loaded", 1),
             "illegal move 'e2-e5'"),
            ("game not loaded",
             text.replace("Game loaded", "ERROR: cannot open file 'games/x'\nGame not loaded", 1),
             "Game not loaded"),
            ("impossible start",
             "Game loaded\nERROR: Starting move '40' not possible\n", "not possible"),
            ("no game at all", "", "Game loaded"),
        ]
        for name, broken, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(parse.OutputError, re.escape(message)):
                    parse.parse_test_output(broken)

    def test_a_run_must_be_whole(self):
        # A run's whole output: from its first move on, every move of the
        # colour, then the engine's closing lines.
        text = fixture("opera_deep_2levels.txt")
        self.assertEqual(len(parse.parse_run_output(text, True, 12)[0]), 5)
        last_search = text.rindex("\nCalculating move")
        second = text.index("\nCalculating move 13")
        third = text.index("\nCalculating move 14")
        cases = [
            ("cut after a complete search", text[:last_search] + "\n", 12, "closing lines"),
            ("closing lines missing", text[:text.rindex("Allocated move lists")], 12,
             "closing lines"),
            ("another first move", text, 11, "first search is of move 12, not 11"),
            ("a search left out", text[:second] + text[third:], 12, "skip or repeat"),
        ]
        for name, broken, start, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(parse.OutputError, re.escape(message)):
                    parse.parse_run_output(broken, True, start)

    def test_percentages_of_empty_counts(self):
        # A search with no table read prints nan for the hit rate.
        text = ("Game loaded\n\nCalculating move 1\n"
                "[0 positions remaining in transposition table]\n"
                "10 nodes (int:1, leaf:0, quies:9), 0 n/s\n"
                "0 filled ( 0.00%), 0 reads, 0 hits (  nan%) 1 writes\n"
                "20 moves in 1 times (20.00)\nMy move:  e2-e4 \nForward:  d2-d4 \n")
        records, _ = parse.parse_test_output(text)
        self.assertTrue(math.isnan(records[0]["hit_percent"]))
        self.assertEqual(records[0]["writes"], 1)
        self.assertEqual(records[0]["game_move"], "d2-d4")
        self.assertEqual(records[0]["engine_move"], "e2-e4")


class RefusedRequests(unittest.TestCase):
    """Each bad request ends with status 2 and a message naming the problem,
    before anything runs or is written."""

    def test_bad_requests(self):
        game = os.path.join(GAMES, "opera.gam")
        good = ["--games", game, "--depth", "2", "--engine", ENGINE]
        with tempfile.TemporaryDirectory() as work:
            wrong_tab = os.path.join(work, "short.tab")
            with open(wrong_tab, "wb") as handle:
                handle.write(b"\0" * 100)
            cases = [
                (["--schemes", "new,fast"], "unknown scheme 'fast'"),
                (["--levels", "2", "--bits", "7"], "7 is too small for a 2-level table"),
                (["--levels", "1", "--bits", "6"], "6 is too small for a 1-level table"),
                (["--bits", "31"], "31 is too large"),
                (["--bits", "ten"], "'ten' is not a number"),
                (["--levels", "3"], "1 or 2 levels, not 3"),
                (["--games", os.path.join(work, "missing.gam")], "no such game file"),
                (["--games", game, game], "have the same name"),
                (["--color", "red"], "'white' or 'black', not 'red'"),
                (["--depth", "0"], "--depth: 0 is outside 1..30"),
                (["--tt-value", "0,2"], "--tt-value: values must be 0 or 1"),
                (["--from", "0"], "--from: move numbers start at 1"),
                (["--jobs", "0"], "--jobs: at least 1"),
                (["--engine", os.path.join(work, "none")], "no executable engine"),
                (["--random-tab", wrong_tab], "is not a key file of 14800 bytes"),
                (["--keep-ply", "0,70000"], "--keep-ply: 70000 is outside 0..65535"),
                (["--keep-ply", "engine"], "--keep-ply: 'engine' is not a number"),
                (["--nodes", "4294967295"], "--nodes: 4294967295 is outside 1..4294967294"),
                (["--reference", "deep"], "--reference: 'none', SCHEME/LEVELS"),
                (["--reference", "fast/2"], "--reference: unknown scheme 'fast'"),
                (["--reference", "deep/3"], "--reference: a table has 1 or 2 levels"),
                (["--keys", "2", "--randomtab-tool", os.path.join(work, "none")],
                 "--keys: no velmora-randomtab"),
                (["--engine", sys.executable], "does not report its limits"),
            ]
            for extra, message in cases:
                with self.subTest(" ".join(extra)):
                    out = os.path.join(work, "out")
                    result = run_tool(*good, *extra, "--out", out)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.exists(out))
            result = run_tool("--games", game, "--engine", ENGINE,
                              "--out", os.path.join(work, "out"))
            self.assertEqual(result.returncode, 2)
            self.assertIn("give --depth or --nodes", result.stderr)
            bad_positions = os.path.join(work, "bad.epd")
            with open(bad_positions, "w") as handle:
                handle.write("# a comment\n8/8/8/8/8/8/8/K6k w - -\nrnbqkbnr/pppppppp w KQkq -\n")
            for positions, message in ((bad_positions, "bad.epd:3: FEN needs eight ranks"),
                                       (os.path.join(work, "none.epd"), "no such file")):
                result = run_tool("--positions", positions, "--depth", "2", "--engine", ENGINE,
                                  "--out", os.path.join(work, "out"))
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)

    def test_out_that_holds_no_study_of_this_kind(self):
        # Nothing in a folder that is not a study of games is touched.
        game = os.path.join(GAMES, "opera.gam")
        study = ["--games", game, "--depth", "1", "--schemes", "new", "--levels", "1",
                 "--bits", "8", "--keep-ply", "0", "--engine", ENGINE]
        with tempfile.TemporaryDirectory() as work:
            foreign = os.path.join(work, "foreign")
            os.makedirs(foreign)
            for name in ("results.csv", "notes.txt"):
                with open(os.path.join(foreign, name), "w") as handle:
                    handle.write(f"someone's {name}\n")
            positions = os.path.join(work, "one.epd")
            with open(positions, "w") as handle:
                handle.write("8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40\n")
            position_study = os.path.join(work, "positions")
            made = run_tool("plan", "--positions", positions, *study[2:], "--out",
                            position_study)
            self.assertEqual(made.returncode, 0, made.stderr)
            a_file = os.path.join(work, "a-file")
            with open(a_file, "w") as handle:
                handle.write("not a folder\n")
            cases = [(foreign, "is not empty and holds no study"),
                     (position_study, "holds a study of positions, not of games"),
                     (a_file, "exists and is not a directory")]
            for out, message in cases:
                with self.subTest(message):
                    before = folder_content(out)
                    result = run_tool(*study, "--out", out)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    if out != a_file:
                        self.assertIn("give --force", result.stderr)
                    self.assertEqual(folder_content(out), before)
            forced = run_tool(*study, "--force", "--out", foreign)
            self.assertEqual(forced.returncode, 0, forced.stderr)
            self.assertEqual(folder_content(foreign)["notes.txt"], b"someone's notes.txt\n")
            self.assertTrue(folder_content(foreign)["results.csv"].startswith(b"game,color,"))

    def test_limits_come_from_the_engine(self):
        limits = engine_limits(ENGINE)
        self.assertEqual((limits["ttBits_min_1"], limits["ttBits_min_2"], limits["ttBits_max"],
                          limits["depth_max"], limits["entry_bytes"]), (7, 8, 30, 30, 20))


class SmallStudy(unittest.TestCase):
    """White's moves of the Opera game from move 12, depth 3, two schemes,
    two organisations, two sizes and the run without a table."""

    SCHEMES = ["new", "deep"]
    BITS = [8, 12]
    LEVELS = [1, 2]

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tt-study-test-")
        cls.out = os.path.join(cls.work, "out")
        cls.game = os.path.join(GAMES, "opera.gam")
        cls.result = run_tool(
            "--games", cls.game, "--from", "12", "--color", "white", "--depth", "3",
            "--schemes", ",".join(cls.SCHEMES), "--levels", "1,2",
            "--bits", ",".join(map(str, cls.BITS)), "--keep-ply", "default", "--baseline",
            "--jobs", "2", "--engine", ENGINE, "--out", cls.out)
        with open(os.path.join(cls.out, "results.csv"), newline="") as handle:
            cls.rows = list(csv.DictReader(handle))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setting_rows(self, scheme, levels="", bits=""):
        return [row for row in self.rows if row["scheme"] == scheme
                and row["levels"] == str(levels) and row["bits"] == str(bits)]

    def test_run_succeeds_and_prints_the_summary(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        with open(os.path.join(self.out, "summary.md")) as handle:
            self.assertEqual(self.result.stdout, handle.read())
        self.assertIn("[9/9]", self.result.stderr)

    def test_one_row_per_searched_move_and_setting(self):
        # Moves 12 to 16: after 16...Nxb8 White's material is at the
        # engine's endgame limit and the test run stops.
        white_moves = game_moves(self.game)[22:32:2]
        settings = [("none", "", "")] + [(s, l, b) for s in self.SCHEMES
                                          for l in self.LEVELS for b in self.BITS]
        self.assertEqual(len(self.rows), len(settings) * len(white_moves))
        header = list(self.rows[0])
        self.assertEqual(len(header), len(set(header)), "column names must be unique")
        for scheme, levels, bits in settings:
            with self.subTest(f"{scheme}/{levels}/{bits}"):
                rows = self.setting_rows(scheme, levels, bits)
                self.assertEqual([int(r["move"]) for r in rows], list(range(12, 17)))
                self.assertTrue(all(r["endgame_stop"] == "1" for r in rows))
                self.assertEqual([r["game_move"] for r in rows], white_moves)
                self.assertTrue(all(r["depth"] == "3" and r["color"] == "white"
                                    for r in rows))

    def test_table_counts_of_each_search(self):
        # The study asks the engine for its table counts: every table row has
        # them, and they fit the table line of the same search.
        table_rows = [row for row in self.rows if row["scheme"] != "none"]
        self.assertTrue(table_rows)
        for row in table_rows:
            stores = sum(int(row[f"tt_store_{kind}"]) for kind in
                         ("empty", "stale", "replaced", "same", "moved", "dropped"))
            self.assertEqual(stores, int(row["writes"]))
            self.assertEqual(int(row["tt_reads"]), int(row["reads"]))
            self.assertEqual(int(row["tt_hits_search"]) + int(row["tt_hits_quiesce"]),
                             int(row["hits"]))
        self.assertTrue(all(row["tt_reads"] == "" for row in self.rows if row["scheme"] == "none"))

    def test_numbers_are_those_of_a_direct_engine_run(self):
        setting = Setting(scheme="deep", levels=2, bits=12, depth=3, tt_value=1, tt_move=1,
                          refs=1, time_stamp=1, flag=1)
        direct = execute(ENGINE, RANDOM_TAB, Run("opera.gam", self.game, setting, 12, "white"), 60)
        rows = self.setting_rows("deep", 2, 12)
        for record, row in zip(direct.records, rows):
            for name in ("nodes", "interior", "leaf", "quiescence", "reads",
                         "hits", "writes", "filled", "moves_generated"):
                self.assertEqual(int(row[name]), record[name], name)
        self.assertEqual(len(direct.records), len(rows))

    def test_summary_totals_are_the_csv_sums(self):
        with open(os.path.join(self.out, "summary.md")) as handle:
            summary = handle.read()
        totals = {}
        for row in self.rows:
            key = (row["scheme"], row["levels"], row["bits"])
            totals[key] = totals.get(key, 0) + int(row["nodes"])
        section = summary.split("## Totals per setting")[1]
        table_rows = [line for line in section.splitlines()
                      if line.startswith("| ") and not line.startswith("| setting")]
        self.assertEqual(len(table_rows), len(totals))
        for line in table_rows:
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            if cells[0] == "no table":
                key = ("none", "", "")
            else:
                scheme, levels, size = cells[0].split(", ")
                key = (scheme, levels.split()[0], size[2:])
            self.assertEqual(int(cells[2]), totals[key], cells[0])

    def test_comparisons_against_the_run_without_a_table(self):
        # With --baseline the reference is the run without a table: each
        # setting's ratio per game is its nodes over the no-table nodes.
        with open(os.path.join(self.out, "ratios.csv"), newline="") as handle:
            ratios = list(csv.DictReader(handle))
        self.assertEqual(len(ratios), len(self.SCHEMES) * len(self.LEVELS) * len(self.BITS))
        none_nodes = sum(int(r["nodes"]) for r in self.setting_rows("none"))
        for ratio in ratios:
            nodes = sum(int(r["nodes"]) for r in
                        self.setting_rows(ratio["scheme"], ratio["levels"], ratio["bits"]))
            self.assertEqual((int(ratio["nodes"]), int(ratio["reference_nodes"])),
                             (nodes, none_nodes))
        with open(os.path.join(self.out, "summary.md")) as handle:
            summary = handle.read()
        self.assertIn("Reference: the run without a table", summary)
        # One game: no interval, so nothing can be a finding.
        self.assertIn("None: no setting differs from its reference", summary)
        self.assertIn("- (one unit)", summary)

    @unittest.skipUnless(HAVE_MATPLOTLIB, NO_MATPLOTLIB)
    def test_plot_files_name_every_curve(self):
        with open(os.path.join(self.out, "nodes.png"), "rb") as handle:
            self.assertEqual(handle.read(8), b"\x89PNG\r\n\x1a\n")
        tree = ElementTree.parse(os.path.join(self.out, "nodes.svg"))
        texts = {element.text for element in tree.getroot().iter("{http://www.w3.org/2000/svg}text")}
        for label in ("new, 1 level", "new, 2 levels", "deep, 1 level", "reference (= 1)",
                      "2^8", "2^12"):
            self.assertIn(label, texts)

    def test_failed_run_keeps_earlier_outputs(self):
        # A study, then one in the same folder with a game the engine refuses.
        out = os.path.join(self.work, "failing")
        earlier = run_tool("--games", self.game, "--depth", "1", "--bits", "8", "--schemes",
                           "new", "--levels", "1", "--keep-ply", "0", "--engine", ENGINE,
                           "--out", out)
        self.assertEqual(earlier.returncode, 0, earlier.stderr)
        names = ["results.csv", "ratios.csv", "summary.md"] + (
            ["nodes.png", "nodes.svg"] if HAVE_MATPLOTLIB else [])
        before = {name: folder_content(os.path.join(out, name)) for name in names}
        bad_game = os.path.join(self.work, "bad.gam")
        with open(bad_game, "w") as handle:
            handle.write("% a game with an impossible move\n1. e2e4 e7e5 2. e4e5 b8c6\n")
        result = run_tool("--games", bad_game, "--depth", "1", "--bits", "8",
                          "--schemes", "new", "--engine", ENGINE, "--out", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("illegal move 'e4-e5'", result.stderr)
        self.assertEqual({name: folder_content(os.path.join(out, name)) for name in names},
                         before)


class NewFilesTogether(unittest.TestCase):
    """New files are renamed into place together. An interrupt is held back
    while they are written: one before the renames leaves every old file,
    one during them every new one, and neither leaves a temporary."""

    def test_interrupts_while_files_are_written(self):
        for when, expected in (("writing", b"old\n"), ("renaming", b"new\n")):
            with self.subTest(when), tempfile.TemporaryDirectory() as work:
                paths = [os.path.join(work, name) for name in ("a.csv", "b.md", "c.svg")]
                for path in paths:
                    with open(path, "w") as handle:
                        handle.write("old\n")
                replace = os.replace

                def interrupted_replace(source, target):
                    replace(source, target)
                    os.kill(os.getpid(), signal.SIGINT)
                new_files = files.NewFiles()
                with self.assertRaises(KeyboardInterrupt):
                    with new_files:
                        for path in paths:
                            new_files.write(path, "new\n")
                            if when == "writing":
                                os.kill(os.getpid(), signal.SIGINT)
                        os.replace = interrupted_replace
                        try:
                            new_files.commit()
                        finally:
                            os.replace = replace
                self.assertEqual(new_files.committed, when == "renaming")
                self.assertEqual([folder_content(path)[""] for path in paths], [expected] * 3)
                self.assertEqual(sorted(os.listdir(work)), ["a.csv", "b.md", "c.svg"])

    def test_interrupt_just_after_a_file_is_renamed(self):
        # One file written whole, as a study keeps each run, holds no signal:
        # the interrupt must come through as one, the new file in place.
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "run.json")
            replace = os.replace

            def interrupted_replace(source, target):
                replace(source, target)
                os.kill(os.getpid(), signal.SIGINT)
            os.replace = interrupted_replace
            try:
                with self.assertRaises(KeyboardInterrupt):
                    files.write_atomically(path, "new\n")
            finally:
                os.replace = replace
            self.assertEqual(folder_content(work), {"run.json": b"new\n"})


class BucketAxes(unittest.TestCase):
    """Buckets, verification bits and age weights as axes: only the
    combinations the engine takes are run, a request with none is refused,
    and a real run carries the options and its false-hit counts."""

    def matrix(self, **changes):
        arguments = dict(schemes="deep,shallowest,agedDepth", levels="1,2", buckets="1,4",
                         bits="10", depth="3", nodes=None, tt_value="1", tt_move="1", refs="1",
                         time_stamp="1", flag="1", keep_ply="default", baseline=False,
                         check_bits=None, age_weight="1,3")
        arguments.update(changes)
        return build_matrix(argparse.Namespace(**arguments), engine_limits(ENGINE),
                            engine_schemes(ENGINE))[0]

    def test_only_combinations_the_engine_takes(self):
        self.assertEqual(
            [(s.scheme, s.levels, s.bucket, s.age_weight) for s in self.matrix()],
            [("deep", 1, None, None), ("deep", 2, None, None), ("shallowest", 1, 4, None),
             ("agedDepth", 1, None, 1), ("agedDepth", 1, None, 3), ("agedDepth", 1, 4, 1),
             ("agedDepth", 1, 4, 3), ("agedDepth", 2, None, 1), ("agedDepth", 2, None, 3)])
        bucketed = self.matrix(schemes="shallowest", levels="1", buckets="4", check_bits="20",
                               age_weight=None)[0]
        arguments = bucketed.engine_arguments()
        self.assertEqual(arguments[arguments.index("-bucket") + 1], "4")
        self.assertEqual(arguments[arguments.index("-checkBits") + 1], "20")
        self.assertNotIn("-ageWeight", arguments)
        # Compared at equal bytes: the reference of a bucket is the classic table.
        reference = reference_settings([bucketed], parse_reference("deep/2"))(bucketed)
        self.assertEqual((reference.scheme, reference.levels, reference.bucket, reference.bits),
                         ("deep", 2, None, 10))

    def test_requests_without_a_table_are_refused(self):
        cases = [
            (dict(schemes="deep", buckets="1,4"), "a bucket of 4 needs one of the schemes"),
            (dict(schemes="deep", buckets="4"), "deep has no table"),
            (dict(schemes="shallowest", buckets="1"), "shallowest has no table"),
            (dict(buckets="3"), "1, 2, 4 or 8 entries, not 3"),
            (dict(schemes="smallest", levels="1", buckets="8", bits="9"),
             "9 is too small for a bucket of 8 (at least 10)"),
            (dict(check_bits="65"), "--check-bits: 65 is outside 0..64"),
        ]
        for changes, message in cases:
            with self.assertRaises(SettingsError) as raised:
                self.matrix(**changes)
            self.assertIn(message, str(raised.exception))

    def test_a_bucketed_run_counts_false_hits(self):
        game = os.path.join(GAMES, "immortal.gam")
        rows = {}
        for check in (64, 0):
            setting = Setting(scheme="agedDepth", levels=1, bits=10, depth=3, tt_value=1,
                              tt_move=1, time_stamp=1, flag=1, bucket=4, check_bits=check,
                              age_weight=2, table_stats=1)
            result = execute(ENGINE, RANDOM_TAB, Run("immortal.gam", game, setting, 1, "white"),
                             120)
            rows[check] = result.records
        self.assertGreater(len(rows[64]), 10)
        self.assertEqual(sum(r["tt_false_hits"] for r in rows[64]), 0)
        self.assertGreater(sum(r["tt_false_hits"] for r in rows[0]), 0)


class SchemesFromTheEngine(unittest.TestCase):
    """The schemes, the default and which tables each scheme works with are
    the engine's: an engine that names a tenth scheme for every table and
    no longer takes agedDepth in a bucket gets a study that does the same."""

    def test_the_engine_decides(self):
        with tempfile.TemporaryDirectory() as work:
            other = os.path.join(work, "engine.sh")
            with open(other, "w") as handle:
                handle.write(f"""#!/bin/sh
'{ENGINE}' "$@" | sed -e '/^schemes: /s/$/ tenth/' -e '/^level_schemes: /s/$/ tenth/' \\
    -e '/^bucket_schemes: /s/agedDepth/tenth/'
""")
            os.chmod(other, 0o755)
            schemes = engine_schemes(other)
            limits = engine_limits(other)

            def matrix(**changes):
                values = dict(schemes=None, levels="1", buckets="1", bits="10", depth="3",
                              nodes=None, tt_value="1", tt_move="1", refs="1", time_stamp="1",
                              flag="1", keep_ply="default", baseline=False, check_bits=None,
                              age_weight=None)
                values.update(changes)
                return [(s.scheme, s.bucket) for s in
                        build_matrix(argparse.Namespace(**values), limits, schemes)[0]]
            self.assertEqual(matrix(schemes="tenth", buckets="1,2"),
                             [("tenth", None), ("tenth", 2)])
            self.assertEqual(matrix(schemes="agedDepth,tenth", buckets="1,2"),
                             [("agedDepth", None), ("tenth", None), ("tenth", 2)])
            with self.assertRaises(SettingsError) as raised:
                matrix(schemes="agedDepth", buckets="2")
            self.assertIn("agedDepth has no table", str(raised.exception))
            # The default: the schemes for one or two levels only, agedDepth now too.
            self.assertEqual([name for name, _ in matrix()],
                             ["new", "old", "deep", "big1", "bigAll", "agedDepth"])
            helped = run_tool("--engine", other, "--help").stdout
            self.assertIn("the policies shallowest, smallest, alwaysDepth, tenth",
                          " ".join(helped.split()))


class TableStatsLine(unittest.TestCase):
    """The engine's per-search line of table counts becomes tt_ columns."""

    def test_every_pair_becomes_a_column(self):
        # Captured with -tableStats 1 (tests/fixtures/study/README.md); one
        # name the parser has never seen is added to the first line.
        text = fixture("opera_table_stats.txt").replace(
            "collisions=1869", "collisions=1869 buckets_probed=7", 1)
        records, _ = parse.parse_test_output(text)
        self.assertEqual(len(records), 5)
        first = records[0]
        self.assertEqual((first["tt_reads"], first["tt_hits_search"], first["tt_store_empty"],
                          first["tt_store_moved"], first["tt_collisions"],
                          first["tt_buckets_probed"]), (147354, 413, 504, 1416, 1869, 7))
        self.assertNotIn("tt_buckets_probed", records[1])
        for record in records:
            # The counts belong to their own search: the line's reads are the
            # table line's, and the stores add up to its writes.
            self.assertEqual(record["tt_reads"], record["reads"])
            self.assertEqual(sum(record[f"tt_store_{kind}"] for kind in
                                 ("empty", "stale", "replaced", "same", "moved", "dropped")),
                             record["writes"])
        columns = parse.stats_columns(records)
        self.assertEqual(columns[:3], ["tt_reads", "tt_hits_search", "tt_hits_quiesce"])
        self.assertEqual(columns[-1], "tt_buckets_probed")

    def test_bad_pairs_are_refused(self):
        text = fixture("opera_table_stats.txt")
        for broken in ("reads=12x", "reads", "=5", "reads=-1"):
            with self.subTest(broken):
                with self.assertRaisesRegex(parse.OutputError, "is not name=count"):
                    parse.parse_test_output(text.replace("reads=147354", broken, 1))


class Intervals(unittest.TestCase):
    """Geometric mean and 95 % t interval of known ratios."""

    def test_known_ratios(self):
        e = math.exp
        cases = [
            # ratios, mean, low, high, better, worse
            # logs -0.1, 0, -0.2: mean -0.1, sd 0.1, t(2) = 4.3027
            ([e(-0.1), e(0.0), e(-0.2)], e(-0.1), e(-0.1 - 4.302653 * 0.1 / math.sqrt(3)),
             e(-0.1 + 4.302653 * 0.1 / math.sqrt(3)), 2, 0),
            # logs +-ln 2: mean 0, sd ln2 * sqrt 2, t(1) = 12.7062
            ([2.0, 0.5], 1.0, e(-12.706205 * math.log(2)), e(12.706205 * math.log(2)), 1, 1),
            # equal ratios: no spread, the interval is the point
            ([0.9] * 4, 0.9, 0.9, 0.9, 4, 0),
        ]
        for ratios, mean, low, high, better, worse in cases:
            with self.subTest(ratios):
                result = stats.compare(ratios)
                for found, known in ((result.mean, mean), (result.low, low),
                                     (result.high, high)):
                    self.assertTrue(math.isclose(found, known, rel_tol=1e-6), (found, known))
                self.assertEqual((result.better, result.worse, result.units),
                                 (better, worse, len(ratios)))
        self.assertTrue(stats.compare([0.9] * 4).excludes_one)
        self.assertFalse(stats.compare([2.0, 0.5]).excludes_one)
        one = stats.compare([0.5])
        self.assertEqual((one.low, one.high, one.excludes_one), (None, None, False))

    def test_t_quantiles(self):
        for freedom, value in ((1, 12.7062), (4, 2.7764), (9, 2.2622), (29, 2.0452),
                               (99, 1.9842)):
            with self.subTest(freedom):
                self.assertAlmostEqual(stats.t_quantile(0.975, freedom), value, places=4)

    def test_bad_ratios_are_refused(self):
        for ratios in ([], [1.0, 0.0], [-1.0]):
            with self.subTest(ratios):
                with self.assertRaises(ValueError):
                    stats.compare(ratios)


def made_outcomes(nodes):
    """Outcomes from {(setting, unit): nodes}, one search each."""
    return [Outcome(unit, setting, None, [{"nodes": count, "reads": 0, "hits": 0, "writes": 0,
                                           "fill_percent": 0.0}])
            for (setting, unit), count in nodes.items()]


class ReferenceChoice(unittest.TestCase):
    """Which setting each one is compared with, and what the summary makes
    of the comparison."""

    def setting(self, scheme, levels=None, bits=None, **others):
        if scheme == NO_TABLE:
            return Setting(scheme=NO_TABLE, depth=4)
        return Setting(scheme=scheme, levels=levels, bits=bits, depth=4, **others)

    def test_reference_per_setting(self):
        matrix = [self.setting(NO_TABLE)] + [self.setting(s, l, b) for s in ("new", "deep")
                                            for l in (1, 2) for b in (10, 14)]
        cases = [
            ("deep/2", self.setting("new", 1, 14), self.setting("deep", 2, 14)),
            ("deep/2", self.setting("deep", 1, 10), self.setting("deep", 2, 10)),
            ("deep/2", self.setting(NO_TABLE), None),
            ("none", self.setting("new", 2, 10), self.setting(NO_TABLE)),
            ("new/1/10", self.setting("deep", 2, 14), self.setting("new", 1, 10)),
            # two-level old stores as two-level new, which stands in for it
            ("old/2", self.setting("deep", 1, 14), self.setting("new", 2, 14)),
        ]
        for text, setting, expected in cases:
            with self.subTest(f"{text}: {setting.label()}"):
                of = reference_settings(matrix, parse_reference(text))
                self.assertEqual(of(setting), expected)

    def test_missing_references_are_added(self):
        matrix = [self.setting("new", 1, 10), self.setting("new", 1, 12)]
        of = reference_settings(matrix, parse_reference("deep/2"))
        self.assertEqual(add_references(matrix, of)[2:],
                         [self.setting("deep", 2, 10), self.setting("deep", 2, 12)])

    def test_ratios_and_findings(self):
        reference = self.setting("deep", 2, 10)
        clear = self.setting("new", 1, 10)     # 10 % fewer nodes in every game
        unclear = self.setting("big1", 1, 10)  # better in one game, worse in another
        nodes = {}
        for number, base in enumerate((1000, 2000, 3000, 4000)):
            unit = f"game{number}"
            nodes[(reference, unit)] = base
            nodes[(clear, unit)] = base * 9 // 10
            nodes[(unclear, unit)] = base * (11 if number % 2 else 9) // 10
        of = reference_settings(list({s for s, _ in nodes}), parse_reference("deep/2"))
        comparisons = report.compare_all(made_outcomes(nodes), of)
        self.assertEqual(list(comparisons), [clear, unclear])
        self.assertAlmostEqual(comparisons[clear].result.mean, 0.9)
        self.assertEqual(comparisons[clear].result.better, 4)
        self.assertFalse(comparisons[unclear].result.excludes_one)
        text = report.StudyText(description="made up", reference="deep, 2 levels",
                                unit="game", merged=[], keys=[None])
        summary = report.summary_markdown(made_outcomes(nodes), of, text)
        findings = summary.split("## Findings")[1].split("## No difference")[0]
        others = summary.split("## No difference")[1].split("## ")[0]
        self.assertIn("| new, 1 level, 2^10 | 0.900 | 0.900-0.900   | 4/4", findings)
        self.assertNotIn("big1", findings)
        self.assertIn("big1, 1 level, 2^10", others)
        # logs ln 0.9, ln 1.1 twice each: mean -0.005, sd 0.1159, t(3) = 3.1824
        self.assertIn("| big1, 1 level, 2^10 | 0.995 | 0.827-1.196   | 2/4", others)

    def test_alike_settings_run_once(self):
        limits = engine_limits(ENGINE)
        arguments = argparse.Namespace(
            schemes="new,old,deep", levels="1,2", bits="8", depth="3", nodes=None,
            tt_value="1", tt_move="1", refs="1", time_stamp="1", flag="1", keep_ply="default",
            baseline=False)
        schemes = engine_schemes(ENGINE)
        matrix, merged = build_matrix(arguments, limits, schemes)
        self.assertEqual([(s.scheme, s.levels) for s in matrix],
                         [("new", 1), ("new", 2), ("old", 1), ("deep", 1), ("deep", 2)])
        self.assertEqual(merged, [("old", 2)])
        # Without new, two-level old is run as it is.
        arguments.schemes = "old"
        self.assertEqual([(s.scheme, s.levels) for s in build_matrix(arguments, limits,
                                                                     schemes)[0]],
                         [("old", 1), ("old", 2)])

    def test_alike_settings_give_the_same_numbers(self):
        # What makes the merge sound: the engine's numbers are the same.
        game = os.path.join(GAMES, "immortal.gam")
        counts = []
        for old, new in ALIKE.items():
            for scheme, levels in (old, new):
                setting = Setting(scheme=scheme, levels=levels, bits=8, depth=4, tt_value=1,
                                  tt_move=1, time_stamp=1, flag=1, keep_ply=0)
                result = execute(ENGINE, RANDOM_TAB, Run("immortal.gam", game, setting, 1,
                                                         "white"), 120)
                counts.append([(r["nodes"], r["hits"], r["writes"], r["engine_move"])
                               for r in result.records])
        self.assertEqual(counts[0], counts[1])
        self.assertGreater(len(counts[0]), 10)


class PositionsAndKeys(unittest.TestCase):
    """A study of independent positions, and one repeated with two key
    files; the same command gives the same summary twice."""

    POSITIONS = (
        '# three positions, both colours\n'
        'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id "ruy";\n'
        'r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3\n'
        '8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40\n')

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tt-study-positions-")
        cls.file = os.path.join(cls.work, "three.epd")
        with open(cls.file, "w") as handle:
            handle.write(cls.POSITIONS)
        cls.common = ["--positions", cls.file, "--depth", "4", "--schemes", "new,old,deep",
                      "--bits", "8,10", "--engine", ENGINE]
        cls.first = run_tool(*cls.common, "--jobs", "3", "--out", os.path.join(cls.work, "a"))
        cls.again = run_tool(*cls.common, "--jobs", "1", "--out", os.path.join(cls.work, "b"))
        with open(os.path.join(cls.work, "a", "results.csv"), newline="") as handle:
            cls.rows = list(csv.DictReader(handle))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_each_position_alone_from_an_empty_table(self):
        self.assertEqual(self.first.returncode, 0, self.first.stderr)
        # new, old and deep, two levels each, but two-level new stands for
        # two-level old too; two sizes, two keep-ply values: 5 * 2 * 2.
        self.assertEqual(len(self.rows), 3 * 20)
        self.assertEqual({(r["game"], r["color"]) for r in self.rows},
                         {("pos00001.gam", "white"), ("pos00002.gam", "black"),
                          ("pos00003.gam", "white")})
        for row in self.rows:
            self.assertEqual(row["table_positions_before"], "0")
            self.assertEqual(row["move"], "")
        self.assertEqual({r["keep_ply"] for r in self.rows}, {"0", ""})

    def test_numbers_are_those_of_the_engine_one_shot_search(self):
        # The black position searched by hand from a set-up game file.
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "games"))
            shutil.copyfile(RANDOM_TAB, os.path.join(work, "random.tab"))
            fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq -"
            with open(os.path.join(work, "games", "p.gam"), "w") as handle:
                handle.write("\n".join(pgn2game.fen_to_setup(fen)) + "\n")
            output = subprocess.run(
                [ENGINE, "-file", "p.gam", "-color", "black", "-depth", "4", "-scheme", "deep",
                 "-table", "2", "-ttBits", "10", "-keepPly", "0"],
                cwd=work, capture_output=True, text=True, stdin=subprocess.DEVNULL).stdout
        nodes = int(re.search(r"^(\d+) nodes \(", output, re.M).group(1))
        row = [r for r in self.rows if r["game"] == "pos00002.gam" and r["scheme"] == "deep"
               and r["levels"] == "2" and r["bits"] == "10" and r["keep_ply"] == "0"]
        self.assertEqual(len(row), 1)
        self.assertEqual(int(row[0]["nodes"]), nodes)

    def test_same_command_same_summary(self):
        self.assertEqual(self.again.returncode, 0, self.again.stderr)
        with open(os.path.join(self.work, "a", "summary.md")) as first, \
                open(os.path.join(self.work, "b", "summary.md")) as second:
            one, two = first.read(), second.read()
        self.assertEqual(one.replace("/a`", "/b`"), two)
        self.assertIn("Positions: pos00001.gam (1 search), pos00002.gam (1 search)", one)
        self.assertIn("keep ply 0 = aged at every search", one)
        self.assertIn("Two-level new and old store alike", one)
        self.assertNotRegex(one, r"\bseconds\b|n/s")

    def test_key_files_repeat_the_study(self):
        out = os.path.join(self.work, "keys")
        result = run_tool("--positions", self.file, "--depth", "5", "--schemes", "deep,big1",
                          "--levels", "2", "--bits", "8", "--keep-ply", "0", "--keys", "2",
                          "--engine", ENGINE, "--randomtab-tool", RANDOMTAB_TOOL, "--out", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "results.csv"), newline="") as handle:
            rows = list(csv.DictReader(handle))
        self.assertEqual(sorted({r["key"] for r in rows}), ["1", "2"])
        by_key = {}
        for row in rows:
            by_key.setdefault(row["key"], []).append(int(row["nodes"]))
        self.assertNotEqual(by_key["1"], by_key["2"], "other keys, other node counts")
        with open(os.path.join(out, "summary.md")) as handle:
            summary = handle.read()
        self.assertIn("## Key files: the ratio with each key file", summary)
        self.assertIn("velmora-randomtab seeds 1, 2", summary)


    def test_links_are_replaced_not_written_through(self):
        out = os.path.join(self.work, "links")
        study = ["--positions", self.file, "--depth", "2", "--schemes", "new,deep", "--levels",
                 "2", "--bits", "8", "--keep-ply", "0", "--keys", "1", "--engine", ENGINE,
                 "--randomtab-tool", RANDOMTAB_TOOL, "--out", out]
        first = run_tool(*study)
        self.assertEqual(first.returncode, 0, first.stderr)
        victims = os.path.join(self.work, "victims")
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
        self.assertEqual(again.returncode, 0, again.stderr)
        for name in names:
            with self.subTest(name):
                self.assertFalse(os.path.islink(os.path.join(out, name)))
                self.assertTrue(os.path.isfile(os.path.join(out, name)))
        self.assertEqual(set(folder_content(victims).values()), {b"someone else's file\n"})


@unittest.skipUnless(HAVE_MATPLOTLIB, NO_MATPLOTLIB)
class PlotOfTwentyCurves(unittest.TestCase):
    """Five schemes, two levels and two values of one switch: twenty curves
    in one panel, each with its own legend entry."""

    def test_files_and_legend(self):
        from velmora_tools.study import plot
        schemes = engine_schemes(ENGINE)
        comparisons = {}
        for number, (scheme, levels, move) in enumerate(
                (s, l, m) for s in schemes.classic
                for l in (1, 2) for m in (0, 1)):
            for bits in (10, 12, 14, 16, 18):
                setting = Setting(scheme=scheme, levels=levels, bits=bits, depth=5,
                                  tt_move=move, tt_value=1, time_stamp=1, flag=1)
                spread = 0.02 + 0.002 * number
                mean = 1 + 0.01 * (number - 10) / (bits - 8)
                comparisons[setting] = report.SettingComparison(
                    None, {}, stats.Comparison(9, mean, mean - spread, mean + spread, 4, 5), {})
        with tempfile.TemporaryDirectory() as work:
            paths = [os.path.join(work, "twenty.png"), os.path.join(work, "twenty.svg")]
            self.assertTrue(plot.plot_ratios(comparisons, [], "deep, 2 levels", "twenty curves",
                                             paths, schemes=schemes.names))
            for path in paths:
                self.assertGreater(os.path.getsize(path), 10000)
            if os.environ.get("TT_STUDY_KEEP_PLOT"):
                shutil.copyfile(paths[0], os.environ["TT_STUDY_KEEP_PLOT"])
            tree = ElementTree.parse(paths[1])
            texts = [e.text for e in tree.getroot().iter("{http://www.w3.org/2000/svg}text")]
        labels = [t for t in texts if t and "level" in t and "(tt move" in t]
        self.assertEqual(len(set(labels)), 20)


@unittest.skipUnless(PGN_EXTRACT, "pgn-extract is not installed")
class ConvertPgn(unittest.TestCase):
    """pgn2game on a set-up game with castling on both sides, a Black rook
    move from e8 to g8 (which must not become castling) and a promotion."""

    PGN = ('[Event "converter test"]\n[White "A"]\n[Black "B"]\n[SetUp "1"]\n'
           '[FEN "r3k2r/pP5p/5q2/2n5/1n6/8/P1Q4P/R3K2R b KQkq - 0 1"]\n\n'
           '1... O-O 2. O-O-O Kh8 3. bxa8=Q Rfe8 4. Qb7 Rg8 5. Qa8 Re8 *\n')

    def convert(self, text, *extra):
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "game.pgn")
            with open(source, "w") as handle:
                handle.write(text)
            target = os.path.join(work, "game.gam")
            status = pgn2game.main([source, target, "--pgn-extract", PGN_EXTRACT, *extra])
            if status != 0:
                return None
            with open(target) as handle:
                return handle.read()

    def test_set_up_castling_and_promotion(self):
        text = self.convert(self.PGN, "--source", "made up for the test")
        self.assertEqual(text.splitlines(), [
            "% made up for the test",
            "% Converted from PGN with pgn-extract -Wxolalg (tools/tt_study/pgn2game.py)",
            "% Set-up from FEN r3k2r/pP5p/5q2/2n5/1n6/8/P1Q4P/R3K2R b KQkq - 0 1",
            "b7 a2 Qc2 h2 Ra1 Ke1 Rh1",
            "Ra8 Ke8 Rh8 a7 h7 Qf6 Nc5 Nb4",
            "BTM WS WL BS BL",
            "1. e8g8 2. e1c1 g8h8 3. b7a8 f8e8 4. a8b7 e8-g8 5. b7a8 g8e8",
        ])

    def test_engine_loads_the_converted_game(self):
        text = self.convert(self.PGN)
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "converted.gam")
            with open(path, "w") as handle:
                handle.write(text)
            quick = Setting(scheme=NO_TABLE, depth=1, refs=0)
            result = execute(ENGINE, RANDOM_TAB, Run("converted.gam", path, quick, 1, "black"), 60)
        self.assertEqual([r["game_move"] for r in result.records],
                         ["0-0", "g8-h8", "f8-e8", "e8-g8", "g8-e8"])

    def test_under_promotions_keep_their_piece(self):
        # Every kind of promotion for both colours; the promoted knights move
        # afterwards as only knights can, so a queen in their place would make
        # the engine refuse the game.
        with open(os.path.join(SOURCE, "tests", "fixtures", "underpromotion.pgn")) as handle:
            text = self.convert(handle.read())
        self.assertEqual(text.splitlines()[-2:], [
            "1. a7a8n g2g1r 2. e1d2 c2c1b 3. d2d3 h2h1n 4. b7b8 e8f7",
            "5. a8c7 h1f2 6. d3c2",
        ])
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "games"))
            with open(os.path.join(work, "games", "promotions.gam"), "w") as handle:
                handle.write(text)
            shutil.copy(RANDOM_TAB, work)
            result = subprocess.run([ENGINE, "-file", "promotions.gam", "-depth", "2",
                                     "-color", "black"], cwd=work, capture_output=True,
                                    text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("ERROR", result.stdout)
        self.assertIn("Game loaded", result.stdout)
        self.assertIn("My move:", result.stdout)

    def test_moves_that_the_engine_would_take_for_castling(self):
        cases = [
            (["1.", "O-O", "O-O", "2.", "O-O-O", "O-O-O"], True,
             ["e1g1", "e8g8", "e1c1", "e8c8"]),
            # Black first: Black's rook and queen moves between the castling
            # squares keep a hyphen; White's are safe without one.
            (["1...", "Re8-g8", "2.", "Re1-c1", "Qe1xc1", "3.", "Rg1-e1", "Re8-c8"], False,
             ["e8-g8", "e1c1", "e1-c1", "g1e1", "e8-c8"]),
            (["1.", "e7-e8Q", "b2-b1Q"], True, ["e7e8", "b2b1"]),
        ]
        for tokens, white_first, moves in cases:
            with self.subTest(" ".join(tokens)):
                self.assertEqual(pgn2game.convert_moves(tokens, white_first), moves)

    def test_fen_words(self):
        cases = [
            ("8/8/8/8/4Pp2/8/8/K6k b - e3 0 1", ["e4 Ka1", "f4 Kh1", "BTM e3"]),
            ("4k3/8/8/8/8/8/8/4K2R w K - 0 1", ["Ke1 Rh1", "Ke8", "WTM WS"]),
        ]
        for fen, lines in cases:
            with self.subTest(fen):
                self.assertEqual(pgn2game.fen_to_setup(fen), lines)


def main():
    global ENGINE, RANDOMTAB_TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True, help="the built velmora binary")
    parser.add_argument("--randomtab", required=True, help="the built velmora-randomtab")
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    RANDOMTAB_TOOL = os.path.abspath(args.randomtab)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
