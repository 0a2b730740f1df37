#!/usr/bin/python3
"""Velmora plays a short match in xboard against hoichess.

Needs the Debian packages xboard, hoichess and xvfb; without them the test
exits with 77, which CTest reports as skipped. tools/match runs xboard on a
private Xvfb display and reads the saved games and xboard's debug log; this
test demands that every game was played to its end, once with each colour,
without an illegal move, a move the engine refused, a crash, an exit of the
engine or a loss on time.
"""

import argparse
import os
import shutil
import sys

from match_summary import match_faults, run_match

SKIP = 77
GAMES = 2
# Fast enough for a test of a few minutes; long games are declared drawn,
# sooner in the slow sanitizer build.
MOVES_PER_CONTROL = 40
DRAW_AFTER_MOVES = 60
DRAW_AFTER_MOVES_SANITIZED = 30
RESULTS = {"1-0", "0-1", "1/2-1/2"}


def check(summary, sanitized):
    """Every fault in the summary of tools/match, as readable lines. The
    sanitizer build's clock says nothing about the engine's speed."""
    if sanitized:
        print(f"time losses (not counted in the sanitizer build): {summary['time_losses']}")
    problems = match_faults(summary, sanitized)
    if any(status != 0 for status in summary["exit_statuses"]):
        problems.append(f"engine exit statuses: {summary['exit_statuses']}")
    games = summary["games"]
    if len(games) != GAMES:
        problems.append(f"{len(games)} games instead of {GAMES}")
    for game in games:
        if game["result"] not in RESULTS:
            problems.append(f"game {game['number']} has no result")
        if not game["think_times"]:
            problems.append(f"Velmora made no move in game {game['number']}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--match", required=True, help="tools/match")
    parser.add_argument("--work", required=True, help="folder for the games")
    parser.add_argument("--tc", default="0:40", help="xboard's -tc")
    parser.add_argument("--protocol", default="winboard", choices=("winboard", "standard"),
                        help="Velmora's -protocol")
    parser.add_argument("--sanitized", action="store_true",
                        help="the engine is the slow sanitizer build")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    summary_path = os.path.join(args.work, "summary.json")
    os.makedirs(args.work)
    run, summary = run_match(
        args.match,
        ["--engine", args.engine,
         "--opponent", "hoichess", "--games", str(GAMES), "--tc", args.tc, "--mps", str(MOVES_PER_CONTROL),
         "--adjudicate-moves",
         str(DRAW_AFTER_MOVES_SANITIZED if args.sanitized else DRAW_AFTER_MOVES),
         "--protocol", args.protocol, "--out", args.work],
        summary_path)
    if run.returncode == SKIP:
        return SKIP
    if run.returncode != 0:
        print(f"tools/match failed with status {run.returncode}")
        return 1
    problems = check(summary, args.sanitized)
    for problem in problems:
        print("FAIL: " + problem)
    print("xboard match: " + ("failed" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
