#!/usr/bin/env python3
"""Tests of the transposition-table study runner (tools/tt-study) and of its
PGN converter (tools/tt_study/pgn2game.py).

- The parser reads statistics blocks captured from the real engine
  (tests/fixtures/study/*.txt) and refuses incomplete or failed output.
- Bad requests are refused with a clear message before any run, and nothing
  is written.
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
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tools"))

from tt_study import parse, pgn2game  # noqa: E402
from tt_study.runs import Run, execute  # noqa: E402
from tt_study.settings import Setting  # noqa: E402

TOOL = os.path.join(SOURCE, "tools", "tt-study")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "study")
RANDOM_TAB = os.path.join(SOURCE, "tests", "fixtures", "random.tab")
GAMES = os.path.join(SOURCE, "games")
ENGINE = None  # from --engine
PGN_EXTRACT = shutil.which("pgn-extract") or shutil.which("pgn-extract", path="/usr/games")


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
            "moves_per_call": 25.37, "iterations": 4, "seconds": 0.06})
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
        good = ["--games", game, "--depth", "2", "--engine", ENGINE or sys.executable]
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
            ]
            for extra, message in cases:
                with self.subTest(" ".join(extra)):
                    out = os.path.join(work, "out")
                    result = run_tool(*good, *extra, "--out", out)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.exists(out))
            result = run_tool("--games", game, "--engine", sys.executable,
                              "--out", os.path.join(work, "out"))
            self.assertEqual(result.returncode, 2)
            self.assertIn("give --depth or --nodes", result.stderr)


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
            "--bits", ",".join(map(str, cls.BITS)), "--baseline", "--jobs", "2",
            "--engine", ENGINE, "--out", cls.out)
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

    def test_numbers_are_those_of_a_direct_engine_run(self):
        setting = Setting("deep", 2, 12, 3, None, 1, 1, 1, 1, 1, None)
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
        best = min(totals.values())
        first_table = summary.split("## All settings")[1].split("\n## ")[0]
        table_rows = [line for line in first_table.splitlines()
                      if line.startswith("| ") and not line.startswith("| scheme")]
        self.assertEqual(len(table_rows), len(totals))
        for line in table_rows:
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            scheme = "none" if cells[0] == "no table" else cells[0]
            levels, bits = ("", "") if cells[1] == "-" else (cells[1], cells[2])
            total = totals[(scheme, levels, bits)]
            self.assertEqual(int(cells[3]), total)
            self.assertEqual(cells[4], f"{total / best:.3f}")
        self.assertIn("Two-level nodes / one-level nodes", summary)

    def test_plot_has_a_line_per_scheme_and_level(self):
        tree = ElementTree.parse(os.path.join(self.out, "nodes.svg"))
        namespace = "{http://www.w3.org/2000/svg}"
        lines = tree.getroot().findall(f"{namespace}polyline")
        self.assertEqual(len(lines), len(self.SCHEMES) * len(self.LEVELS))
        for line in lines:
            self.assertEqual(len(line.get("points").split()), len(self.BITS))
        texts = [element.text for element in tree.getroot().iter(f"{namespace}text")]
        # Legend entries of lines that coincide with an earlier one say so
        # after the label, as in "deep, 2 levels (= new, 1 level)".
        for label in ("new, 1 level", "new, 2 levels", "deep, 1 level",
                      "deep, 2 levels", "no table", "2^8", "2^12"):
            self.assertTrue(any(text == label or text.startswith(label + " (= ")
                                for text in texts if text), label)
        self.assertTrue(any(text and text.startswith("total nodes") for text in texts))

    def test_failed_run_keeps_earlier_outputs(self):
        out = os.path.join(self.work, "failing")
        os.makedirs(out)
        earlier = os.path.join(out, "results.csv")
        with open(earlier, "w") as handle:
            handle.write("earlier results\n")
        bad_game = os.path.join(self.work, "bad.gam")
        with open(bad_game, "w") as handle:
            handle.write("% a game with an impossible move\n1. e2e4 e7e5 2. e4e5 b8c6\n")
        result = run_tool("--games", bad_game, "--depth", "1", "--bits", "8",
                          "--schemes", "new", "--engine", ENGINE, "--out", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("illegal move 'e4-e5'", result.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["results.csv"])
        with open(earlier) as handle:
            self.assertEqual(handle.read(), "earlier results\n")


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
            quick = Setting("none", None, None, 1, None, None, None, 0, None, None, None)
            result = execute(ENGINE, RANDOM_TAB, Run("converted.gam", path, quick, 1, "black"), 60)
        self.assertEqual([r["game_move"] for r in result.records],
                         ["0-0", "g8-h8", "f8-e8", "e8-g8", "g8-e8"])

    def test_under_promotion_is_refused(self):
        text = self.PGN.replace("bxa8=Q", "bxa8=R").replace("4. Qb7 Rg8 5. Qa8 Re8", "")
        self.assertIsNone(self.convert(text))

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
    global ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True, help="the built velmora binary")
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
