"""Velmora in xboard from prepared openings that a short match rarely reaches.

Each case loads a game into xboard, which sends its moves to both engines
(Velmora in force mode) and then lets Velmora and hoichess play on, once with
Velmora on each side. Velmora must accept every move xboard sends it:
castling on both wings by both colours, en passant by both colours,
promotions with capture by both colours; it must then play legal moves,
deliver a mate in one and be mated, all without a crash or a loss on time.
Every opening ends with White to move: hoichess, started late by xboard
after a loaded game, misses its first move when it has to play Black.

Needs the Debian packages xboard, hoichess and xvfb; skipped without them.
"""

import os
import subprocess

import pytest

from match_summary import SKIP, match_faults, run_match

# name, opening (SAN), expected result per game or None, text expected in
# xboard's closing comment or None, whether Velmora must move in both games.
CASES = [
    ("castling and en passant",
     "1. e4 d5 2. e5 f5 3. exf6 Nxf6 4. Nf3 d4 5. c4 dxc3 6. Bc4 Qd6 "
     "7. O-O Bg4 8. d3 Nc6 9. bxc3 O-O-O", None, None, True),
    ("long castling and promotions",
     "1. d4 Nf6 2. Nc3 g6 3. Bf4 Bg7 4. Qd2 O-O 5. O-O-O h5 6. a4 h4 "
     "7. a5 h3 8. a6 hxg2 9. axb7 gxh1=Q 10. bxa8=Q Nc6", None, None, True),
    ("mate in one for White",
     "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6", "1-0", "checkmate", False),
]
# A few moves past the opening are enough; then xboard declares a draw.
MOVES_PLAYED_ON = 6


def write_opening(path, moves):
    with open(path, "w") as pgn:
        pgn.write('[Event "opening"]\n[White "?"]\n[Black "?"]\n[Result "*"]\n\n'
                  f"{moves} *\n")


def check_case(summary, result, reason, must_move, sanitized):
    """The faults of one case; the sanitizer build's clock proves nothing."""
    problems = match_faults(summary, sanitized)
    for game in summary["games"]:
        label = f"game {game['number']} (Velmora {game['velmora']})"
        if result and game["result"] != result:
            problems.append(f"{label}: result {game['result']}, expected {result}")
        if reason and reason not in game["reason"].lower():
            problems.append(f"{label}: ended with {{{game['reason']}}}")
        if must_move and not game["think_times"]:
            problems.append(f"{label}: Velmora made no move")
    # The mate in one is White's: Velmora must find it when it plays White.
    if result == "1-0" and reason == "checkmate":
        for game in summary["games"]:
            if game["velmora"] == "white" and len(game["think_times"]) != 1:
                problems.append("Velmora as White did not mate at once")
    return problems


@pytest.mark.parametrize("name, moves, result, reason, must_move", CASES,
                         ids=[case[0] for case in CASES])
def test_prepared_opening(engine, work, pytestconfig, name, moves, result, reason, must_move):
    opening = os.path.join(work, "opening.pgn")
    write_opening(opening, moves)
    run, summary = run_match(
        ["--engine", engine, "--opponent", "hoichess", "--games", "2",
         "--tc", pytestconfig.getoption("tc"), "--opening", opening,
         "--adjudicate-moves", str(moves.count(".") + MOVES_PLAYED_ON),
         "--out", os.path.join(work, "match")],
        os.path.join(work, "summary.json"), stdout=subprocess.PIPE, text=True)
    if run.returncode == SKIP:
        pytest.skip("xboard, Xvfb or hoichess is not installed")
    assert run.returncode == 0, f"tools/match failed with status {run.returncode}"
    problems = check_case(summary, result, reason, must_move, pytestconfig.getoption("sanitized"))
    assert not problems, "\n".join(problems) + "\n" + run.stdout
