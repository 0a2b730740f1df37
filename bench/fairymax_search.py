#!/usr/bin/env python3
"""Fixed-depth search of a bench position by fairymax, for the speed comparison.

Reads the set-up section of a Velmora game file (white's piece words, black's
piece words, the side to move), sets the position up in fairymax through the
xboard edit mode (fairymax has no setboard; castling rights follow from the
placement, so bench positions carry no en-passant square), searches it to a
fixed depth with thinking output on and prints one line:

    depth <deepest iteration shown> nodes <N> centiseconds <T> nps <N/T>

taken from the thinking line with the largest node count, which is fairymax's
own count and clock at that moment.

Usage: fairymax_search.py GAME_FILE DEPTH [FAIRYMAX]
"""

import subprocess
import sys

# Generous enough that the depth limit, not the clock, ends every search.
CLOCK_CENTISECONDS = 6000000
SEARCH_TIMEOUT_SECONDS = 120


def read_setup(path):
    with open(path) as handle:
        lines = [line.strip() for line in handle if line.strip() and not line.lstrip().startswith("%")]
    if len(lines) < 3 or lines[2].split()[0] not in ("WTM", "BTM"):
        raise SystemExit(f"ERROR: {path} has no set-up section")
    white, black, state = lines[0].split(), lines[1].split(), lines[2].split()
    if len(state) > 1 and state[1][1:2].lower() not in ("s", "l"):
        raise SystemExit(f"ERROR: {path}: an en-passant square cannot be set up in fairymax")
    return white, black, state[0] == "BTM"


def edit_word(word):
    # Pawns are written by their square alone in game files.
    return "P" + word if len(word) == 2 else word[0].upper() + word[1:3]


def commands(white, black, black_to_move, depth):
    lines = ["xboard", "protover 2", "new", "force"]
    if black_to_move:
        # The edit mode keeps the side to move; one move hands it to Black.
        lines.append("a2a3")
    lines += ["edit", "#"] + [edit_word(w) for w in white] + ["c"] + [edit_word(w) for w in black] + ["."]
    lines += ["post", "level 1 600 0", f"time {CLOCK_CENTISECONDS}", f"otim {CLOCK_CENTISECONDS}",
              f"sd {depth}", "go"]
    return lines


def main(argv):
    if len(argv) not in (3, 4):
        raise SystemExit(__doc__)
    path, depth = argv[1], int(argv[2])
    program = argv[3] if len(argv) == 4 else "/usr/games/fairymax"
    white, black, black_to_move = read_setup(path)
    engine = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    for line in commands(white, black, black_to_move, depth):
        engine.stdin.write(line + "\n")
    engine.stdin.flush()
    best = None
    for line in engine.stdout:
        words = line.split()
        if words[:1] == ["move"]:
            break
        # Thinking line: depth, score, centiseconds, nodes, principal variation.
        if len(words) >= 4 and all(w.lstrip("-").isdigit() for w in words[:4]):
            reached, nodes, centiseconds = int(words[0]), int(words[3]), int(words[2])
            if best is None or nodes >= best[1]:
                best = (reached, nodes, centiseconds)
    engine.stdin.write("quit\n")
    engine.stdin.close()
    engine.wait(timeout=SEARCH_TIMEOUT_SECONDS)
    if best is None:
        raise SystemExit("ERROR: fairymax printed no thinking line")
    reached, nodes, centiseconds = best
    nps = nodes * 100 // centiseconds if centiseconds > 0 else 0
    print(f"depth {reached} nodes {nodes} centiseconds {centiseconds} nps {nps}")


if __name__ == "__main__":
    main(sys.argv)
