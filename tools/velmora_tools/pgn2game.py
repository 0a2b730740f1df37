"""Converts one PGN game into a Velmora game file.

pgn-extract (Debian package pgn-extract) checks every move of the game and
rewrites it in long algebraic notation (-Wxolalg); this script turns that into
the engine's game-file format:

- a "%" comment line naming the game (players, event, place, date) or the
  source given with --source;
- a set-up section when the game starts from a FEN position (White's pieces,
  Black's pieces, side to move with en-passant square and castling words);
- the moves as coordinates (e2e4), castling as king moves (e1g1, e8c8),
  a queen promotion as e7e8 and an under-promotion with its piece letter
  (e7e8n, e7e8b, e7e8r).

Usage: pgn2game.py GAME.pgn OUTPUT [--source TEXT] [--pgn-extract PATH]
"""

import argparse
import re
import subprocess
import sys
from typing import Optional

from .fen import FenError, parse_fen, pieces
from .files import write_atomically
from .gui import find_program
from .pgn import MOVE_NUMBER, RESULTS, split_tags

# Long algebraic as pgn-extract writes it: optional piece letter, from square,
# "-" or "x", to square, optional promotion piece.
LONG_MOVE = re.compile(r"^([KQRBN]?)([a-h][1-8])[-x]([a-h][1-8])=?([QRBN]?)$")
# The engine reads a plain e7e8 as a queen promotion and a7a8n, a7a8b, a7a8r
# as the others.
UNDER_PROMOTIONS = {"N": "n", "B": "b", "R": "r"}
# Texts that the engine turns into castling when Black moves while loading.
CASTLING_TEXTS = {"e8g8", "e8c8", "e1g1", "e1c1"}


class ConversionError(Exception):
    pass


def find_pgn_extract(given: Optional[str]) -> str:
    if given:
        return given
    path = find_program("pgn-extract")
    if not path:
        raise ConversionError(
            "pgn-extract not found (install the Debian package pgn-extract)")
    return path


def run_pgn_extract(program: str, pgn_path: str) -> str:
    """The first game of the file, checked and in long algebraic notation."""
    command = [program, "-s", "-Wxolalg", "-C", "-N", "-V", "--nochecks",
               "--noresults", "--stopafter", "1", "-w", "1000", pgn_path]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout.strip():
        raise ConversionError(
            f"pgn-extract found no valid game in {pgn_path}:\n{result.stderr}")
    return result.stdout


def fen_to_setup(fen: str) -> list[str]:
    """The three set-up lines for a FEN position. The engine numbers the moves
    of such a game from 1 whatever the FEN's move counter says."""
    try:
        position = parse_fen(fen)
    except FenError as error:
        raise ConversionError(str(error)) from None
    words: dict[str, list[str]] = {"w": [], "b": []}
    for square, piece in pieces(position.placement):
        # A pawn is written by its square alone, other pieces with a letter.
        word = square if piece.upper() == "P" else piece.upper() + square
        words["w" if piece.isupper() else "b"].append(word)
    state = ["WTM" if position.white_to_move else "BTM"]
    if position.en_passant != "-":
        state.append(position.en_passant)
    rights = {"K": "WS", "Q": "WL", "k": "BS", "q": "BL"}
    for char in position.castling:
        if char == "-":
            continue
        if char not in rights:
            raise ConversionError(f"castling '{position.castling}' not supported: {fen}")
        state.append(rights[char])
    return [" ".join(words["w"]), " ".join(words["b"]), " ".join(state)]


def convert_moves(tokens: list[str], white_first: bool) -> list[str]:
    """Coordinate moves for the game file, in the engine's typed-move rules.

    While a game loads, the engine takes Black's e8g8, e1g1, e8c8 and e1c1
    for castling, so Black's other moves between those squares (a rook or a
    queen) are written with a hyphen, which the engine takes literally."""
    moves = []
    white = white_first
    for token in tokens:
        if MOVE_NUMBER.match(token) or token in RESULTS:
            continue
        if token.endswith("..."):
            continue
        if token in ("O-O", "O-O-O"):
            rank = "1" if white else "8"
            target = "g" if token == "O-O" else "c"
            moves.append(f"e{rank}{target}{rank}")
        else:
            match = LONG_MOVE.match(token)
            if not match:
                raise ConversionError(f"cannot read the move '{token}'")
            _, source, target, promotion = match.groups()
            if not white and source + target in CASTLING_TEXTS:
                moves.append(f"{source}-{target}")
            else:
                moves.append(source + target + UNDER_PROMOTIONS.get(promotion, ""))
        white = not white
    if not moves:
        raise ConversionError("the game has no moves")
    return moves


def describe(tags: dict[str, str]) -> str:
    parts = []
    players = " - ".join(tags.get(side, "?") for side in ("White", "Black"))
    parts.append(players)
    for name in ("Event", "Site", "Date", "Round"):
        value = tags.get(name, "?")
        if value.strip("?. "):
            parts.append(value if name != "Round" else f"round {value}")
    if tags.get("Result") in RESULTS and tags.get("Result") != "*":
        parts.append(tags["Result"])
    return ", ".join(parts)


def game_file_text(tags: dict[str, str], tokens: list[str], source: Optional[str]) -> str:
    lines = [f"% {source or describe(tags)}",
             "% Converted from PGN with pgn-extract -Wxolalg (tools/tt_study/pgn2game.py)"]
    white_first = True
    if "FEN" in tags:
        lines.append(f"% Set-up from FEN {tags['FEN']}")
        lines.extend(fen_to_setup(tags["FEN"]))
        white_first = tags["FEN"].split()[1] == "w"
    moves = convert_moves(tokens, white_first)
    # Numbered pairs, eight moves a line; a game from a Black-to-move set-up
    # starts with Black's move alone.
    row, rows = [], []
    number, white = 1, white_first
    if not white_first:
        row.append(f"{number}.")
    for move in moves:
        if white:
            row.append(f"{number}.")
        row.append(move)
        if not white:
            number += 1
            if len(row) >= 12:
                rows.append(" ".join(row))
                row = []
        white = not white
    if row:
        rows.append(" ".join(row))
    return "\n".join(lines + rows) + "\n"


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Convert the first game of a PGN file into a Velmora game file.")
    parser.add_argument("pgn", help="PGN file (the first game is used)")
    parser.add_argument("output", help="game file to write, e.g. games/mygame.gam")
    parser.add_argument("--source", help="text of the first comment line "
                        "(default: players, event, place and date from the tags)")
    parser.add_argument("--pgn-extract", help="path of pgn-extract")
    args = parser.parse_args(argv)
    try:
        text = run_pgn_extract(find_pgn_extract(args.pgn_extract), args.pgn)
        tags, tokens = split_tags(text)
        write_atomically(args.output, game_file_text(tags, tokens, args.source))
    except ConversionError as error:
        print(f"pgn2game: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
