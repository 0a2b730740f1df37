#!/usr/bin/python3
"""The search benchmark's positions, read from bench/positions.txt, the list
that bench/search_bench and the signature test read too, so that the
comparisons of bench/run use exactly the positions whose node counts make the
signature.

    bench_positions.py list             one line per position: number|kind|phase|side|depth|fen
    bench_positions.py games DIRECTORY  writes DIRECTORY/bench<number>.gam, a game
                                        file with the position as its set-up section
"""

import pathlib
import sys
from dataclasses import dataclass

from velmora_tools.pgn2game import fen_to_setup  # tools/ is on PYTHONPATH (bench/run, CTest)

HERE = pathlib.Path(__file__).resolve().parent
POSITIONS = HERE / "positions.txt"

KINDS = ("pinned", "deep")
MAX_DEPTH = 30


@dataclass(frozen=True)
class Position:
    number: int
    kind: str
    depth: int
    phase: str
    fen: str

    @property
    def side(self):
        return "white" if self.fen.split()[1] == "w" else "black"


def positions(path=POSITIONS):
    """Every position of the file, numbered from 1 in file order; the same
    rules as the C++ reader: '#' lines and blank lines skipped, four fields
    split at '|', blanks around each trimmed."""
    found = []
    for line_number, line in enumerate(pathlib.Path(path).read_text().splitlines(), start=1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        fields = [field.strip() for field in text.split("|")]
        where = f"{path}:{line_number}"
        if len(fields) != 4:
            raise SystemExit(f"ERROR: {where}: expected kind | depth | phase | FEN")
        kind, depth, phase, fen = fields
        if kind not in KINDS:
            raise SystemExit(f"ERROR: {where}: kind must be pinned or deep")
        if not depth.isdigit() or not 1 <= int(depth) <= MAX_DEPTH:
            raise SystemExit(f"ERROR: {where}: bad depth")
        found.append(Position(len(found) + 1, kind, int(depth), phase, fen))
    if not found:
        raise SystemExit(f"ERROR: no positions in {path}")
    return found


def main(argv):
    if argv[1:2] == ["list"] and len(argv) == 2:
        for p in positions():
            print(f"{p.number}|{p.kind}|{p.phase}|{p.side}|{p.depth}|{p.fen}")
    elif argv[1:2] == ["games"] and len(argv) == 3:
        directory = pathlib.Path(argv[2])
        for p in positions():
            lines = [f"% Search benchmark position {p.number} ({p.kind}, {p.phase})", f"% Set-up from FEN {p.fen}"]
            (directory / f"bench{p.number}.gam").write_text("\n".join(lines + fen_to_setup(p.fen)) + "\n")
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
