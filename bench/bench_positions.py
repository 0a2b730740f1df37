#!/usr/bin/env python3
"""The search benchmark's positions, read from bench/search_positions.h, so
that the comparisons of bench/run use exactly the positions whose node counts
make the signature.

    bench_positions.py list             one line per position: number|phase|side|depth|fen
    bench_positions.py games DIRECTORY  writes DIRECTORY/bench<number>.gam, a game
                                        file with the position as its set-up section
"""

import pathlib
import re
import sys

from tt_study.pgn2game import fen_to_setup  # tools/ is on PYTHONPATH (bench/run, CTest)

HERE = pathlib.Path(__file__).resolve().parent

ENTRY = re.compile(r'\{\s*"([^"]*)"\s*,\s*"([^"]*)"\s*,\s*(\d+)\s*\}')


def positions():
    text = (HERE / "search_positions.h").read_text()
    table = text[text.index("benchPositions[]"):]
    table = table[:table.index("};")]
    found = [(phase, fen, int(depth)) for phase, fen, depth in ENTRY.findall(table)]
    if not found:
        raise SystemExit("ERROR: no positions found in bench/search_positions.h")
    return found


def main(argv):
    if argv[1:2] == ["list"]:
        for number, (phase, fen, depth) in enumerate(positions(), start=1):
            side = "white" if fen.split()[1] == "w" else "black"
            print(f"{number}|{phase}|{side}|{depth}|{fen}")
    elif argv[1:2] == ["games"] and len(argv) == 3:
        directory = pathlib.Path(argv[2])
        for number, (phase, fen, _) in enumerate(positions(), start=1):
            lines = [f"% Search benchmark position {number} ({phase})", f"% Set-up from FEN {fen}"]
            (directory / f"bench{number}.gam").write_text("\n".join(lines + fen_to_setup(fen)) + "\n")
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
