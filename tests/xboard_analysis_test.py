"""xboard's Analysis Mode with Velmora: a real xboard on a private display.

xboard starts Velmora under its second name, velmora-standard, with no
arguments (as the installed velmora.eng does), loads a short game and enters
Analysis Mode (-initialMode Analysis): it sends analyze, and Velmora's
thinking lines must come back for the loaded position, fill xboard's Engine
Output window, and answer its periodic "." with stat01 lines. A move typed
on the board during the analysis is analysed next: the lines that follow
begin with a move of the other side. Edit Game (Ctrl+E) makes xboard send
exit; Velmora must stay and leave with exit status 0 when xboard ends.
A screenshot of the analysis is kept in the work folder.

Needs the Debian packages xboard, xvfb and xdotool (and imagemagick for the
screenshot); skipped without them.
"""

import os
import re
import shutil
import time

import pytest

from velmora_tools import gui
from xboard_session_test import Session

GAME = "1. e4 e5 2. Nf3\n"  # Black to move
LAST_LOADED = "g1f3"
MOVE_TYPED = "b8c6"
# depth score time nodes line, as xboard reads thinking.
THINKING = re.compile(r"^\d+ -?\d+ \d+ \d+ ([a-h][1-8][a-h][1-8][nbrq]?)( |$)")
STATUS = re.compile(r"^stat01: \d+ \d+ \d+ \d+ \d+")
LINE_LIMIT = 60


def first_moves(session, after):
    """The first moves of Velmora's thinking lines from line `after` of its traffic on."""
    found = (THINKING.match(line) for line in session.traffic("<")[after:])
    return [line.group(1) for line in found if line]


def analysis(session, screenshot):
    problems = []
    if not gui.wait_for(lambda: "analyze" in session.traffic(">"), 60):
        return ["xboard did not send analyze"]
    sent = session.traffic(">")
    if sent.index("analyze") < sent.index(LAST_LOADED):
        problems.append("xboard asked for analysis before the loaded game reached Velmora")
    black = lambda: [move for move in first_moves(session, 0) if move[1] in "78"]
    if not gui.wait_for(black, LINE_LIMIT):
        return problems + ["no thinking line of a Black move came back for the loaded position"]
    if not gui.wait_for(lambda: any(STATUS.match(line) for line in session.traffic("<")), LINE_LIMIT):
        problems.append("no stat01 line answered xboard's periodic '.'")
    time.sleep(2)  # the Engine Output window fills
    session.display.screenshot(screenshot)
    # A move typed on the board goes to the analysis; White's moves follow.
    before = len(session.traffic("<"))
    session.keys("type", MOVE_TYPED)
    time.sleep(0.5)
    session.keys("key", "Return")
    if not gui.wait_for(lambda: MOVE_TYPED in session.traffic(">"), 20):
        return problems + [f"xboard did not send the typed move {MOVE_TYPED}"]
    white = lambda: [move for move in first_moves(session, before) if move[1] in "12"]
    if not gui.wait_for(white, LINE_LIMIT):
        problems.append(f"no thinking line of a White move after {MOVE_TYPED}")
    # Edit Game leaves Analysis Mode: xboard sends exit, Velmora stays.
    session.keys("key", "ctrl+e")
    if not gui.wait_for(lambda: "exit" in session.traffic(">"), 20):
        problems.append("xboard did not send exit on leaving Analysis Mode")
    time.sleep(2)
    if os.path.exists(session.exit_log()):
        problems.append("Velmora ended at exit")
    return problems


def test_analysis_mode(engine, work):
    program = gui.find_program("xboard")
    if not program or not shutil.which("Xvfb") or not shutil.which("xdotool"):
        pytest.skip("xboard, Xvfb or xdotool is not installed")
    standard = os.path.join(os.path.dirname(engine), "velmora-standard")
    session = Session(program, standard, os.path.join(work, "analysis"), GAME, "5",
                      ["-initialMode", "Analysis"])
    try:
        problems = analysis(session, os.path.join(work, "xboard-analysis.png"))
    finally:
        left = session.close()
    problems += [f"xboard: {line}" for line in session.rejections()]
    problems += [f"Velmora answered: {line}" for line in session.traffic("<")
                 if line.startswith(("Error", "Illegal move", "tellusererror"))]
    if not left:
        problems.append("Velmora did not end when xboard went away")
    else:
        with open(session.exit_log()) as statuses:
            problems += [f"Velmora's exit status {status}" for status in statuses.read().split() if status != "0"]
    assert not problems, "\n".join(problems)
