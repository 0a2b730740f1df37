"""The study corpus (games/corpus) and its position set (positions/), and a
very short real run of tools/make-corpus.

- Every game of corpus.pgn names its players, time control and date, has a
  game file that says the same and holds the same moves, and that game file
  loads in the engine's test mode.
- Every position is a well-formed position whose recorded source (game file
  and ply) gives exactly that position, whose phase follows its material,
  and which the engine's one-shot search loads and answers.
- test_make_corpus_plays_converts_and_draws (ctest's make_corpus_test): two
  games between two fast engines in a real xboard, turned into game files
  and positions; skipped when xboard, Xvfb, pgn-extract or an engine is
  missing.
"""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import GAMES, RANDOM_TAB, SOURCE, TOOLS
from velmora_tools import pgn2game
from velmora_tools.corpus import ENDGAME_MATERIAL, FIRST_PLY, MATERIAL
from velmora_tools.fen import parse_fen
from velmora_tools.gui import SKIP, find_program
from velmora_tools.pgn import game_text, split_pgn

CORPUS = os.path.join(GAMES, "corpus")
POSITIONS = os.path.join(SOURCE, "positions", "corpus.epd")
MAKE_CORPUS = os.path.join(TOOLS, "make-corpus")
PGN_EXTRACT = find_program("pgn-extract")
needs_pgn_extract = pytest.mark.skipif(PGN_EXTRACT is None,
                                       reason="pgn-extract is not installed")

EPD = re.compile(r'^(\S+) ([wb]) (\S+) (\S+) id "(\S+\.gam) ply (\d+)"; '
                 r'c0 "(middlegame|endgame)"; c1 "material (\d+) (\d+)";$')


def run_engine(engine, folder, game_files, *options):
    """Runs the engine on a copy of the given game files; its output."""
    games = os.path.join(folder, "games")
    os.makedirs(games, exist_ok=True)
    for name, text in game_files.items():
        with open(os.path.join(games, name), "w") as handle:
            handle.write(text)
    shutil.copy(RANDOM_TAB, folder)
    return subprocess.run([engine, *options], cwd=folder, capture_output=True,
                          text=True, timeout=120)


def check_loads_in_test_mode(engine, work, path):
    name = os.path.basename(path)
    with open(path) as handle:
        result = run_engine(engine, work, {name: handle.read()}, "-file", name, "-test", "1",
                            "-color", "white", "-depth", "1")
    assert result.returncode == 0, f"{name}: {result.stdout}{result.stderr}"
    assert "Game loaded" in result.stdout, name
    assert "ERROR" not in result.stdout, name


def check_pgn_and_game_files(folder):
    """Each game of corpus.pgn: players, time control, date and result in the
    tags; a game file of its own whose first line names them too and whose
    moves are the PGN's. Returns the games."""
    with open(os.path.join(folder, "corpus.pgn")) as handle:
        games = split_pgn(handle.read())
    named = set()
    for tags, _ in games:
        label = tags.get("GameFile")
        for tag in ("White", "Black", "TimeControl"):
            assert tags.get(tag, "?") not in ("", "?"), (label, tag)
        assert re.search(r"^\d{4}\.\d\d\.\d\d$", tags.get("Date", "")), label
        assert tags.get("Result") in ("1-0", "0-1", "1/2-1/2"), label
        name = tags["GameFile"]
        named.add(name)
        with open(os.path.join(folder, name)) as handle:
            first = handle.readline()
        assert first.startswith(f"% {tags['White']} - {tags['Black']}, "
                                f"{tags['Date']}, time control "), first
        assert f"(PGN {tags['TimeControl']})" in first, label
    assert named == {name for name in os.listdir(folder) if name.endswith(".gam")}
    return games


def check_game_file_moves(folder, games, work):
    """Each game file is what the converter makes of its PGN game."""
    for tags, movetext in games:
        source = os.path.join(work, "game.pgn")
        with open(source, "w") as handle:
            handle.write(game_text(tags, movetext))
        with open(os.path.join(folder, tags["GameFile"])) as handle:
            committed = handle.read()
        converted = os.path.join(work, "game.gam")
        status = pgn2game.main([source, converted, "--pgn-extract", PGN_EXTRACT,
                                "--source", committed.splitlines()[0][2:]])
        assert status == 0, tags["GameFile"]
        with open(converted) as handle:
            assert handle.read() == committed, tags["GameFile"]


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


def check_placement(placement, castling, en_passant, side):
    # Eight ranks of eight squares, known pieces: else parse_fen refuses it.
    board = parse_fen(" ".join((placement, side, castling, en_passant))).board
    pieces = list(board.values())
    assert (pieces.count("K"), pieces.count("k")) == (1, 1)
    assert not [square for square, piece in board.items()
                if piece in "Pp" and square[1] in "18"]
    homes = {"K": ("e1", "h1", "R"), "Q": ("e1", "a1", "R"),
             "k": ("e8", "h8", "r"), "q": ("e8", "a8", "r")}
    for right in castling.replace("-", ""):
        king, rook, rook_piece = homes[right]
        assert (board.get(king), board.get(rook)) == \
            ("K" if right.isupper() else "k", rook_piece), right
    if en_passant != "-":
        # The pawn that just moved two squares stands in front of the square.
        rank, pawn, behind = ("6", "p", "5") if side == "w" else ("3", "P", "4")
        assert en_passant[1] == rank
        assert board.get(en_passant[0] + behind) == pawn
    return board


def check_positions(epd_path, games, work, replay):
    """Every line of the position set, and with replay (needs pgn-extract)
    that its game gives it at its ply; returns the lines' fields."""
    with open(epd_path) as handle:
        lines = [line.rstrip("\n") for line in handle if not line.startswith("#")]
    by_file = {tags["GameFile"]: (tags, movetext) for tags, movetext in games}
    replayed, seen, found = {}, set(), []
    for line in lines:
        fields = EPD.match(line)
        assert fields is not None, line
        placement, side, castling, en_passant, name, ply, phase, white, black = fields.groups()
        check_placement(placement, castling, en_passant, side)
        sums = [sum(MATERIAL[char.lower()] for char in placement
                    if char.isalpha() and char.isupper() == upper)
                for upper in (True, False)]
        assert sums == [int(white), int(black)], line
        assert phase == ("endgame" if min(sums) <= ENDGAME_MATERIAL else "middlegame"), line
        position = " ".join((placement, side, castling, en_passant))
        assert position not in seen, line
        seen.add(position)
        assert name in by_file, line
        assert int(ply) >= FIRST_PLY, line
        if replay:
            if name not in replayed:
                replayed[name] = epd_positions(by_file[name], work)
            # The last position of a game is never taken: it may be mate.
            assert int(ply) < len(replayed[name]) - 1, line
            assert replayed[name][int(ply)] == position, line
        found.append((position, side, phase))
    return found


def check_positions_load(engine, found, work):
    """The engine's one-shot search answers every position, each loaded as
    a game file holding only the set-up section."""
    for number, (position, side, _) in enumerate(found):
        setup = pgn2game.fen_to_setup(position)
        name = f"position{number}.gam"
        result = run_engine(engine, work, {name: "\n".join(setup) + "\n"}, "-file", name,
                            "-depth", "1", "-color", "white" if side == "w" else "black")
        assert result.returncode == 0, (position, result.stdout + result.stderr)
        assert "ERROR" not in result.stdout, position
        assert re.search(r"My move: +[a-h][1-8]-[a-h][1-8]|My move: +0-0", result.stdout), \
            position


# -- the shipped corpus --------------------------------------------------------

@pytest.fixture(scope="module")
def shipped_games():
    if not os.path.isdir(CORPUS):
        pytest.skip("no games/corpus in this checkout")
    with open(os.path.join(CORPUS, "corpus.pgn")) as handle:
        return split_pgn(handle.read())


def test_games_name_players_time_control_and_date(shipped_games):
    check_pgn_and_game_files(CORPUS)
    players = {tags[side] for tags, _ in shipped_games for side in ("White", "Black")}
    # What the study over the corpus claims rests on these two.
    assert len(shipped_games) >= 100
    assert len(players) >= 6, players


@needs_pgn_extract
def test_game_files_hold_the_pgn_moves(shipped_games, work):
    check_game_file_moves(CORPUS, shipped_games, work)


def test_game_files_load_in_test_mode(shipped_games, engine, work):
    for name in sorted(os.listdir(CORPUS)):
        if name.endswith(".gam"):
            check_loads_in_test_mode(engine, work, os.path.join(CORPUS, name))


def test_positions_are_well_formed_and_classed_by_material(shipped_games, work):
    found = check_positions(POSITIONS, shipped_games, work, replay=False)
    assert len(found) >= 500
    assert {side for _, side, _ in found} == {"w", "b"}
    assert {phase for _, _, phase in found} == {"middlegame", "endgame"}


@needs_pgn_extract
def test_positions_come_from_the_games_they_name(shipped_games, work):
    check_positions(POSITIONS, shipped_games, work, replay=True)


def test_positions_load_in_the_engine(shipped_games, engine, work):
    check_positions_load(engine, check_positions(POSITIONS, shipped_games, work, replay=False),
                         work)


# -- a short real run of tools/make-corpus ---------------------------------------

def test_make_corpus_plays_converts_and_draws(engine, work):
    # Two games at four seconds a side between fairymax and phalanx, then
    # their positions.
    out = os.path.join(work, "corpus")
    result = subprocess.run(
        [sys.executable, MAKE_CORPUS, "games", "--games", "2", "--jobs", "1",
         "--engines", "fairymax", "phalanx", "--tc", "0:04",
         "--work", os.path.join(work, "matches"), "--out", out],
        capture_output=True, text=True, timeout=300)
    print(result.stdout + result.stderr)
    if result.returncode == SKIP:
        pytest.skip(result.stdout.strip())
    assert result.returncode == 0
    games = check_pgn_and_game_files(out)
    check_game_file_moves(out, games, work)
    assert len(games) == 2
    assert {tags["TimeControl"] for tags, _ in games} == {"4"}
    for name in os.listdir(out):
        if name.endswith(".gam"):
            check_loads_in_test_mode(engine, work, os.path.join(out, name))
    epd = os.path.join(work, "positions.epd")
    result = subprocess.run(
        [sys.executable, MAKE_CORPUS, "positions", "--corpus", os.path.join(out, "corpus.pgn"),
         "--count", "2", "--per-game", "1", "--out", epd],
        capture_output=True, text=True, timeout=300)
    print(result.stdout + result.stderr)
    assert result.returncode == 0
    found = check_positions(epd, games, work, replay=True)
    assert len(found) == 2
    check_positions_load(engine, found, work)
