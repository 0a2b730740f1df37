"""Velmora plays a short match in xboard against hoichess.

Needs the Debian packages xboard, hoichess and xvfb, and polyglot for a
match in UCI (xboard speaks to Velmora through it); without them the test
is skipped. tools/match runs xboard on a private Xvfb display and reads the
saved games and xboard's debug log; this test demands that every game was
played to its end, once with each colour, without an illegal move, a move
the engine refused, a crash, an exit of the engine or a loss on time.
"""

import os

import pytest

from match_summary import SKIP, match_faults, run_match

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


def test_match_against_hoichess(engine, work, pytestconfig):
    sanitized = pytestconfig.getoption("sanitized")
    run, summary = run_match(
        ["--engine", engine, "--opponent", "hoichess", "--games", str(GAMES),
         "--tc", pytestconfig.getoption("tc"), "--mps", str(MOVES_PER_CONTROL),
         "--adjudicate-moves", str(DRAW_AFTER_MOVES_SANITIZED if sanitized else DRAW_AFTER_MOVES),
         "--protocol", pytestconfig.getoption("protocol"), "--out", work],
        os.path.join(work, "summary.json"))
    if run.returncode == SKIP:
        pytest.skip("xboard, Xvfb, hoichess or (for UCI) polyglot is not installed")
    assert run.returncode == 0, f"tools/match failed with status {run.returncode}"
    problems = check(summary, sanitized)
    assert not problems, "\n".join(problems)
