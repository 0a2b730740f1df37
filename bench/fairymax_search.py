#!/usr/bin/env python3
"""Fixed-depth searches of a position by fairymax, for the speed comparison.

fairymax has no setboard, so the position goes in through the xboard edit
mode; castling rights then follow from the placement and an en-passant square
is lost, which changes nothing in the nodes-per-second figure. The search is
repeated one ply deeper until it takes at least MIN_CENTISECONDS (or reaches
depth 30), so that the clock's resolution (centiseconds) does not dominate;
that depth is then searched REPEATS times in all and the fastest run counts,
as on the Velmora side. Prints one line:

    depth <D> nodes <N> centiseconds <T> nps <N*100/T>

from the thinking line with the largest node count of that search, which is
fairymax's own count and clock at that moment.

Usage: fairymax_search.py FEN DEPTH [FAIRYMAX [REPEATS [MIN_CENTISECONDS]]]
"""

import subprocess
import sys

# Large enough that the depth limit, not the clock, ends every search, small
# enough for fairymax's own time arithmetic.
CLOCK_CENTISECONDS = 6000000
MAX_DEPTH = 30
SEARCH_TIMEOUT_SECONDS = 120


def edit_commands(fen):
    placement, side = fen.split()[:2]
    white, black = [], []
    for row_index, row in enumerate(placement.split("/")):
        file_number = 0
        for char in row:
            if char.isdigit():
                file_number += int(char)
                continue
            square = "abcdefgh"[file_number] + str(8 - row_index)
            (white if char.isupper() else black).append(char.upper() + square)
            file_number += 1
    # The edit mode keeps the side to move; one move first hands it to Black.
    lines = ["a2a3"] if side == "b" else []
    return lines + ["edit", "#"] + white + ["c"] + black + ["."]


def search(program, fen, depth):
    commands = ["xboard", "protover 2", "new", "force"] + edit_commands(fen)
    commands += ["post", "level 1 600 0", f"time {CLOCK_CENTISECONDS}", f"otim {CLOCK_CENTISECONDS}",
                 f"sd {depth}", "go"]
    engine = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    engine.stdin.write("".join(line + "\n" for line in commands))
    engine.stdin.flush()
    best = None
    for line in engine.stdout:
        words = line.split()
        if words[:1] == ["move"]:
            break
        # Thinking line: depth, score, centiseconds, nodes, principal variation.
        if len(words) >= 4 and all(w.lstrip("-").isdigit() for w in words[:4]):
            reached, centiseconds, nodes = int(words[0]), int(words[2]), int(words[3])
            if best is None or nodes >= best[1]:
                best = (reached, nodes, centiseconds)
    engine.stdin.write("quit\n")
    engine.stdin.close()
    engine.wait(timeout=SEARCH_TIMEOUT_SECONDS)
    if best is None:
        raise SystemExit(f"ERROR: fairymax printed no thinking line for {fen}")
    return best


def main(argv):
    if len(argv) not in (3, 4, 5, 6):
        raise SystemExit(__doc__)
    fen, depth = argv[1], int(argv[2])
    program = argv[3] if len(argv) > 3 else "/usr/games/fairymax"
    repeats = max(1, int(argv[4])) if len(argv) > 4 else 1
    minimum = int(argv[5]) if len(argv) > 5 else 100
    while True:
        reached, nodes, centiseconds = search(program, fen, depth)
        if centiseconds >= minimum or depth >= MAX_DEPTH:
            break
        depth += 1
    for _ in range(repeats - 1):
        again = search(program, fen, depth)
        # The same search every time: only the clock differs.
        if again[2] > 0 and again[2] * nodes < centiseconds * again[1]:
            reached, nodes, centiseconds = again
    nps = nodes * 100 // centiseconds if centiseconds > 0 else 0
    print(f"depth {reached} nodes {nodes} centiseconds {centiseconds} nps {nps}")


if __name__ == "__main__":
    main(sys.argv)
