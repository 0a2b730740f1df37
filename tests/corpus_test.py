#!/usr/bin/python3
"""The study corpus (games/corpus) and its position set (positions/), and
with --play a very short real run of tools/make-corpus.

- Every game of corpus.pgn names its players, time control and date, has a
  game file that says the same and holds the same moves, and that game file
  loads in the engine's test mode.
- Every position is a well-formed position whose recorded source (game file
  and ply) gives exactly that position, whose phase follows its material,
  and which the engine's one-shot search loads and answers.
- --play: two games between two fast engines in a real xboard, turned into
  game files and positions; skipped (77) when xboard, Xvfb, pgn-extract or
  an engine is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from velmora_tools import pgn2game
from velmora_tools.corpus import ENDGAME_MATERIAL, FIRST_PLY, MATERIAL
from velmora_tools.fen import parse_fen
from velmora_tools.gui import find_program
from velmora_tools.pgn import game_text, split_pgn

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(SOURCE, "games", "corpus")
POSITIONS = os.path.join(SOURCE, "positions", "corpus.epd")
MAKE_CORPUS = os.path.join(SOURCE, "tools", "make-corpus")
RANDOM_TAB = os.path.join(SOURCE, "tests", "fixtures", "random.tab")
PGN_EXTRACT = find_program("pgn-extract")
ENGINE = None  # from --engine
SKIP = 77

EPD = re.compile(r'^(\S+) ([wb]) (\S+) (\S+) id "(\S+\.gam) ply (\d+)"; '
                 r'c0 "(middlegame|endgame)"; c1 "material (\d+) (\d+)";$')


def run_engine(folder, game_files, *options):
    """Runs the engine on a copy of the given game files; its output."""
    games = os.path.join(folder, "games")
    os.makedirs(games, exist_ok=True)
    for name, text in game_files.items():
        with open(os.path.join(games, name), "w") as handle:
            handle.write(text)
    shutil.copy(RANDOM_TAB, folder)
    return subprocess.run([ENGINE, *options], cwd=folder, capture_output=True,
                          text=True, timeout=120)


def check_loads_in_test_mode(case, path):
    name = os.path.basename(path)
    with open(path) as handle, tempfile.TemporaryDirectory() as work:
        result = run_engine(work, {name: handle.read()}, "-file", name, "-test", "1",
                            "-color", "white", "-depth", "1")
    case.assertEqual(result.returncode, 0, f"{name}: {result.stdout}{result.stderr}")
    case.assertIn("Game loaded", result.stdout, name)
    case.assertNotIn("ERROR", result.stdout, name)


def check_pgn_and_game_files(case, folder):
    """Each game of corpus.pgn: players, time control, date and result in the
    tags; a game file of its own whose first line names them too and whose
    moves are the PGN's. Returns the games."""
    with open(os.path.join(folder, "corpus.pgn")) as handle:
        games = split_pgn(handle.read())
    named = set()
    for tags, _ in games:
        with case.subTest(tags.get("GameFile")):
            for tag in ("White", "Black", "TimeControl"):
                case.assertNotIn(tags.get(tag, "?"), ("", "?"), tag)
            case.assertRegex(tags.get("Date", ""), r"^\d{4}\.\d\d\.\d\d$")
            case.assertIn(tags.get("Result"), ("1-0", "0-1", "1/2-1/2"))
            name = tags["GameFile"]
            named.add(name)
            with open(os.path.join(folder, name)) as handle:
                first = handle.readline()
            case.assertTrue(first.startswith(f"% {tags['White']} - {tags['Black']}, "
                                              f"{tags['Date']}, time control "), first)
            case.assertIn(f"(PGN {tags['TimeControl']})", first)
    case.assertEqual(named, {name for name in os.listdir(folder) if name.endswith(".gam")})
    return games


def check_game_file_moves(case, folder, games):
    """Each game file is what the converter makes of its PGN game."""
    with tempfile.TemporaryDirectory() as work:
        for tags, movetext in games:
            with case.subTest(f"moves of {tags['GameFile']}"):
                source = os.path.join(work, "game.pgn")
                with open(source, "w") as handle:
                    handle.write(game_text(tags, movetext))
                with open(os.path.join(folder, tags["GameFile"])) as handle:
                    committed = handle.read()
                converted = os.path.join(work, "game.gam")
                status = pgn2game.main([source, converted, "--pgn-extract", PGN_EXTRACT,
                                        "--source", committed.splitlines()[0][2:]])
                case.assertEqual(status, 0)
                with open(converted) as handle:
                    case.assertEqual(handle.read(), committed)


def epd_positions(pgn_game, work):
    """The position after every ply of a game, from pgn-extract, as the
    first four EPD fields."""
    tags, movetext = pgn_game
    source = os.path.join(work, "positions.pgn")
    with open(source, "w") as handle:
        handle.write(game_text(tags, movetext))
    output = subprocess.run([PGN_EXTRACT, "-s", "-C", "-N", "-V", "-Wepd", source],
                            capture_output=True, text=True, check=True).stdout
    return [" ".join(line.split()[:4]) for line in output.splitlines() if line.strip()]


def check_placement(case, placement, castling, en_passant, side):
    # Eight ranks of eight squares, known pieces: else parse_fen refuses it.
    board = parse_fen(" ".join((placement, side, castling, en_passant))).board
    pieces = list(board.values())
    case.assertEqual((pieces.count("K"), pieces.count("k")), (1, 1))
    case.assertFalse([square for square, piece in board.items()
                      if piece in "Pp" and square[1] in "18"])
    homes = {"K": ("e1", "h1", "R"), "Q": ("e1", "a1", "R"),
             "k": ("e8", "h8", "r"), "q": ("e8", "a8", "r")}
    for right in castling.replace("-", ""):
        king, rook, rook_piece = homes[right]
        case.assertEqual((board.get(king), board.get(rook)),
                         ("K" if right.isupper() else "k", rook_piece), right)
    if en_passant != "-":
        # The pawn that just moved two squares stands in front of the square.
        rank, pawn, behind = ("6", "p", "5") if side == "w" else ("3", "P", "4")
        case.assertEqual(en_passant[1], rank)
        case.assertEqual(board.get(en_passant[0] + behind), pawn)
    return board


def check_positions(case, epd_path, games, replay):
    """Every line of the position set, and with replay (needs pgn-extract)
    that its game gives it at its ply; returns the lines' fields."""
    with open(epd_path) as handle:
        lines = [line.rstrip("\n") for line in handle if not line.startswith("#")]
    by_file = {tags["GameFile"]: (tags, movetext) for tags, movetext in games}
    replayed, seen, found = {}, set(), []
    with tempfile.TemporaryDirectory() as work:
        for line in lines:
            with case.subTest(line):
                fields = EPD.match(line)
                case.assertIsNotNone(fields)
                placement, side, castling, en_passant, name, ply, phase, white, black = \
                    fields.groups()
                check_placement(case, placement, castling, en_passant, side)
                sums = [sum(MATERIAL[char.lower()] for char in placement
                            if char.isalpha() and char.isupper() == upper)
                        for upper in (True, False)]
                case.assertEqual(sums, [int(white), int(black)])
                case.assertEqual(phase, "endgame" if min(sums) <= ENDGAME_MATERIAL
                                 else "middlegame")
                position = " ".join((placement, side, castling, en_passant))
                case.assertNotIn(position, seen)
                seen.add(position)
                case.assertIn(name, by_file)
                case.assertGreaterEqual(int(ply), FIRST_PLY)
                if replay:
                    if name not in replayed:
                        replayed[name] = epd_positions(by_file[name], work)
                    # The last position of a game is never taken: it may be mate.
                    case.assertLess(int(ply), len(replayed[name]) - 1)
                    case.assertEqual(replayed[name][int(ply)], position)
                found.append((position, side, phase))
    return found


def check_positions_load(case, found):
    """The engine's one-shot search answers every position, each loaded as
    a game file holding only the set-up section."""
    with tempfile.TemporaryDirectory() as work:
        for number, (position, side, _) in enumerate(found):
            with case.subTest(position):
                setup = pgn2game.fen_to_setup(position)
                name = f"position{number}.gam"
                result = run_engine(work, {name: "\n".join(setup) + "\n"}, "-file", name,
                                    "-depth", "1",
                                    "-color", "white" if side == "w" else "black")
                case.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                case.assertNotIn("ERROR", result.stdout)
                case.assertRegex(result.stdout, r"My move: +[a-h][1-8]-[a-h][1-8]|"
                                 r"My move: +0-0")


@unittest.skipUnless(os.path.isdir(CORPUS), "no games/corpus in this checkout")
class ShippedCorpus(unittest.TestCase):
    games = None

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(CORPUS, "corpus.pgn")) as handle:
            cls.games = split_pgn(handle.read())

    def test_games_name_players_time_control_and_date(self):
        check_pgn_and_game_files(self, CORPUS)
        players = {tags[side] for tags, _ in self.games for side in ("White", "Black")}
        # What the study over the corpus claims rests on these two.
        self.assertGreaterEqual(len(self.games), 100)
        self.assertGreaterEqual(len(players), 6, players)

    @unittest.skipUnless(PGN_EXTRACT, "pgn-extract is not installed")
    def test_game_files_hold_the_pgn_moves(self):
        check_game_file_moves(self, CORPUS, self.games)

    def test_game_files_load_in_test_mode(self):
        for name in sorted(os.listdir(CORPUS)):
            if name.endswith(".gam"):
                with self.subTest(name):
                    check_loads_in_test_mode(self, os.path.join(CORPUS, name))

    def test_positions_are_well_formed_and_classed_by_material(self):
        found = check_positions(self, POSITIONS, self.games, replay=False)
        self.assertGreaterEqual(len(found), 500)
        self.assertEqual({side for _, side, _ in found}, {"w", "b"})
        self.assertEqual({phase for _, _, phase in found}, {"middlegame", "endgame"})

    @unittest.skipUnless(PGN_EXTRACT, "pgn-extract is not installed")
    def test_positions_come_from_the_games_they_name(self):
        check_positions(self, POSITIONS, self.games, replay=True)

    def test_positions_load_in_the_engine(self):
        check_positions_load(self, check_positions(self, POSITIONS, self.games, replay=False))


def play(work):
    """Two games at four seconds a side between fairymax and phalanx, then
    their positions; 77 when something to play them is missing."""
    out = os.path.join(work, "corpus")
    result = subprocess.run(
        [sys.executable, MAKE_CORPUS, "games", "--games", "2", "--jobs", "1",
         "--engines", "fairymax", "phalanx", "--tc", "0:04",
         "--work", os.path.join(work, "matches"), "--out", out],
        capture_output=True, text=True, timeout=300)
    print(result.stdout + result.stderr)
    if result.returncode == SKIP:
        return SKIP
    case = unittest.TestCase()
    case.assertEqual(result.returncode, 0)
    games = check_pgn_and_game_files(case, out)
    check_game_file_moves(case, out, games)
    case.assertEqual(len(games), 2)
    case.assertEqual({tags["TimeControl"] for tags, _ in games}, {"4"})
    for name in os.listdir(out):
        if name.endswith(".gam"):
            check_loads_in_test_mode(case, os.path.join(out, name))
    epd = os.path.join(work, "positions.epd")
    result = subprocess.run(
        [sys.executable, MAKE_CORPUS, "positions", "--corpus",
         os.path.join(out, "corpus.pgn"), "--count", "2", "--per-game", "1", "--out", epd],
        capture_output=True, text=True, timeout=300)
    print(result.stdout + result.stderr)
    case.assertEqual(result.returncode, 0)
    found = check_positions(case, epd, games, replay=True)
    case.assertEqual(len(found), 2)
    check_positions_load(case, found)
    print("make-corpus played, converted and drew positions")
    return 0


def main():
    global ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True, help="the built velmora binary")
    parser.add_argument("--play", metavar="WORK",
                        help="play two real games in this folder instead")
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    if args.play:
        shutil.rmtree(args.play, ignore_errors=True)
        os.makedirs(args.play)
        return play(args.play)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
