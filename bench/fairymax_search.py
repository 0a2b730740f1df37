#!/usr/bin/python3
"""Fixed-depth searches of a position by fairymax, for the speed comparison.

fairymax has no setboard, so the position goes in through the xboard edit
mode; castling rights then follow from the placement and an en-passant square
is lost, which changes nothing in the nodes-per-second figure. Each search is
a fresh fairymax process, so every repetition starts from an empty table. The
rate is fairymax's own node count over its own clock (centiseconds): from the
thinking line with the largest node count of each search.

    deepened(...)  the depth from which one search takes at least a minimum time
    timed(...)     that search repeated until the repetitions together take it

Command line (prints one line, "depth D nodes N centiseconds T nps N*100/T"):

Usage: fairymax_search.py FEN DEPTH [FAIRYMAX [MIN_CENTISECONDS]]
"""

import subprocess
import sys

from velmora_tools.fen import parse_fen, pieces  # tools/ is on PYTHONPATH (bench/run, CTest)

# Large enough that the depth limit, not the clock, ends every search, small
# enough for fairymax's own time arithmetic.
CLOCK_CENTISECONDS = 6000000
MAX_DEPTH = 30
SEARCH_TIMEOUT_SECONDS = 120


def edit_commands(fen):
    position = parse_fen(fen)
    white, black = [], []
    for square, piece in pieces(position.placement):
        (white if piece.isupper() else black).append(piece.upper() + square)
    # The edit mode keeps the side to move; one move first hands it to Black.
    lines = [] if position.white_to_move else ["a2a3"]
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


def deepened(program, fen, depth, minimum):
    """Searches one ply deeper until a search takes at least `minimum`
    centiseconds (or reaches MAX_DEPTH); returns (depth, nodes, centiseconds)
    of that last search, which can count as the first timed repetition."""
    while True:
        reached, nodes, centiseconds = search(program, fen, depth)
        if centiseconds >= minimum or depth >= MAX_DEPTH:
            return depth, nodes, centiseconds
        depth += 1


def timed(program, fen, depth, minimum, first=None):
    """Repeats the search to `depth` until the repetitions together take at
    least `minimum` centiseconds; returns (repetitions, nodes, centiseconds),
    totals over the repetitions. `first` is a repetition already made."""
    repetitions, nodes, centiseconds = (1, first[0], first[1]) if first else (0, 0, 0)
    while repetitions == 0 or centiseconds < minimum:
        _, more_nodes, more_centiseconds = search(program, fen, depth)
        repetitions, nodes, centiseconds = repetitions + 1, nodes + more_nodes, centiseconds + more_centiseconds
    return repetitions, nodes, centiseconds


def main(argv):
    if len(argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    fen, depth = argv[1], int(argv[2])
    program = argv[3] if len(argv) > 3 else "/usr/games/fairymax"
    minimum = int(argv[4]) if len(argv) > 4 else 100
    depth, nodes, centiseconds = deepened(program, fen, depth, minimum)
    nps = nodes * 100 // centiseconds if centiseconds > 0 else 0
    print(f"depth {depth} nodes {nodes} centiseconds {centiseconds} nps {nps}")


if __name__ == "__main__":
    main(sys.argv)
