"""Independent positions: each one searched alone, from an empty table, by
the engine's one-shot search of a game file that holds just the position as
its set-up section.

A position file has one position a line, as EPD (four fields, then
operations such as `id "name";`) or as FEN (six fields); blank lines and
lines starting with "#" are skipped. The side to move is the colour
searched, so a file with positions of both colours searches both."""

import io
import os
import re
from collections.abc import Sequence
from dataclasses import dataclass

from ..pgn2game import ConversionError, fen_to_setup
from .settings import SettingsError

ID = re.compile(r'\bid\s+"([^"]*)"')
# The corpus's own phase label (tools/make-corpus positions): endgame when
# either side's material, king included, is at most 5000, else middlegame.
PHASE = re.compile(r'\bc0\s+"(middlegame|endgame)"')
NAME_DIGITS = 5


@dataclass(frozen=True)
class Position:
    name: str       # the game file's name below games/
    fen: str        # the first four fields
    color: str      # "white" or "black": the side to move
    label: str      # the EPD id, or the line number in the file
    line: int
    phase: str | None = None   # the EPD's c0 phase label, where it has one


def read_positions(path: str) -> tuple[list[Position], bytes]:
    """The positions of a file, refused as a whole if one line is bad, and
    the file's content as read."""
    if not os.path.isfile(path):
        raise SettingsError(f"--positions: no such file: {path}")
    with open(path, "rb") as handle:
        data = handle.read()
    positions: list[Position] = []
    lines = io.StringIO(data.decode("utf-8", errors="replace"), newline=None)
    for number, raw in enumerate(lines, start=1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split()
        if len(fields) < 4:
            raise SettingsError(f"--positions: {path}:{number}: not a FEN or EPD line")
        fen = " ".join(fields[:4])
        try:
            fen_to_setup(fen)
        except ConversionError as error:
            raise SettingsError(f"--positions: {path}:{number}: {error}") from None
        found = ID.search(line)
        name = f"pos{len(positions) + 1:0{NAME_DIGITS}d}.gam"
        phase = PHASE.search(line)
        positions.append(Position(name, fen, "white" if fields[1] == "w" else "black",
                                  found.group(1) if found else f"line {number}", number,
                                  phase.group(1) if phase else None))
    if not positions:
        raise SettingsError(f"--positions: {path} holds no position")
    return positions, data


def phases_of(path: str) -> dict[str, str]:
    """Unit name -> phase label of the positions of a file that labels every
    one of them; empty when some position has no label."""
    positions, _ = read_positions(path)
    phases = {position.name: position.phase for position in positions if position.phase}
    return phases if len(phases) == len(positions) else {}


def game_files(positions: Sequence[Position]) -> dict[str, bytes]:
    """The content of a set-up game file per position: {Position.name: bytes}."""
    return {position.name: ("\n".join([f"% {position.label}",
                                        f"% Set-up from FEN {position.fen}"]
                                       + fen_to_setup(position.fen)) + "\n").encode()
            for position in positions}
