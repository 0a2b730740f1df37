"""ChessX analysing a position with Velmora, on a private display.

ChessX gets a settings file of its own that names Velmora as its one
WinBoard engine, started as velmora-standard without arguments, and opens a
PGN file whose game starts with Black to move. Its first analysis panel is
opened from the View menu, set floating and sized so that it can be seen,
and its Analyze button pressed. ChessX sends the position, post and analyze
without force, so Velmora starts with the move (it plays Black from the
start): it must not play it, its thinking lines must come back with Black's
moves first, and the panel, blank before, must then hold text. The engine's traffic is kept both
ways, and a screenshot of the analysis.

Needs the Debian packages chessx, xvfb, xdotool, imagemagick and
python3-pil; skipped without them.
"""

import os
import re
import shutil
import subprocess
import time

import pytest

from conftest import RANDOM_TAB
from velmora_tools import gui

# After 1. e4: Black, the side Velmora plays from the start, is to move.
FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"
BLACK_MOVE = re.compile(r"^[a-h][78][a-h][1-8]")
GAME = f'[Event "Analysis"]\n[SetUp "1"]\n[FEN "{FEN}"]\n[Result "*"]\n\n*\n'
# depth score time nodes line, as ChessX reads thinking.
THINKING = re.compile(r"^\s*\d+\s+-?\d+\s+\d+\s+\d+\s+([a-h][1-8][a-h][1-8][nbrq]?)\b")
WINDOW_LIMIT = 30
PANEL_LIMIT = 8
PANEL_TRIES = 4
LINE_LIMIT = 60
XDOTOOL_LIMIT = 30
SCREEN_LIMIT = 60
# The analysis panel, floated, where it is put and how large, and in it the
# Analyze button and the area its lines are written in (window pixels).
PANEL_AT = (296, 440)
PANEL_SIZE = (728, 328)
ANALYZE_BUTTON = (683, 35)
TEXT_AREA = (10, 60, 710, 310)
# A dark pixel is text; the blank panel has almost none.
DARK = 128
TEXT_PIXELS = 300
# The View menu's entry of the first analysis panel, counted from its end.
ANALYSIS_ENTRY_FROM_END = 3


class ChessX:
    def __init__(self, chessx, engine, work):
        self.work = work
        folder = os.path.join(work, "velmora")
        os.makedirs(folder)
        shutil.copy(RANDOM_TAB, folder)
        self.sent = os.path.join(work, "to-velmora.log")
        self.heard = os.path.join(work, "from-velmora.log")
        wrapper = os.path.join(work, "velmora-standard")
        gui.write_logging_wrapper(wrapper, engine, folder, self.sent, self.heard)
        self.display = gui.Display(os.path.join(work, "xvfb.log"))
        self.env = gui.private_env(work, self.display)
        # Qt's runtime folder, else one in /tmp shared with the user's.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "chessx")
        os.makedirs(settings)
        # No first-start database, no look on the net; a move interval of 0
        # for an analysis without end (else ChessX has the engine play a
        # move in that time); one engine, index 0.
        with open(os.path.join(settings, "chessx.ini"), "w") as ini:
            ini.write("[General]\nBuiltinDbInstalled=true\nonlineVersionCheck=false\n"
                      "onlineTablebases=false\n\n[Board]\nAutoPlayerInterval=0\n\n[Engines]\n"
                      f"0\\Name=Velmora\n0\\Command={wrapper}\n0\\Options=\n"
                      f"0\\Directory={folder}\n0\\Protocol=WinBoard\n")
        position = os.path.join(work, "position.pgn")
        with open(position, "w") as pgn:
            pgn.write(GAME)
        self.gui = subprocess.Popen([chessx, position], cwd=work, env=self.env,
                                    stdout=open(os.path.join(work, "chessx.out"), "w"),
                                    stderr=subprocess.STDOUT, start_new_session=True)

    def xdotool(self, *words):
        return subprocess.run(["xdotool", *words], env=self.env, capture_output=True, text=True,
                              timeout=XDOTOOL_LIMIT).stdout

    def window(self, name):
        found = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.gui.pid), "--name", name).split()
        return found[0] if found else None

    def click(self, x, y, window=None, repeat=1):
        self.xdotool("mousemove", *(["--window", window] if window else []), str(x), str(y),
                     "sleep", "0.3", "click", "--repeat", str(repeat), "1")
        time.sleep(1)

    def screenshot(self, path):
        # ImageMagick's import shows Qt's own windows, which xwd leaves black.
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       timeout=SCREEN_LIMIT)

    def close(self):
        gui.stop(self.gui, "ChessX")
        self.display.close()


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as log:
        return log.read().splitlines()


def text_pixels(path, panel):
    """The dark pixels in the panel's text area of a screenshot."""
    from PIL import Image

    left, top, right, bottom = TEXT_AREA
    area = Image.open(path).convert("L").crop((panel[0] + left, panel[1] + top,
                                               panel[0] + right, panel[1] + bottom))
    return sum(1 for value in area.getdata() if value < DARK)


def open_panel(chessx):
    """The first analysis panel, floating, placed and sized; its window."""
    # The title names the database once the PGN file is open.
    main = gui.wait_for(lambda: chessx.window("^position - ChessX$"), WINDOW_LIMIT)
    if main is None:
        return None
    chessx.xdotool("windowsize", main, "1024", "768")
    time.sleep(2)
    # A click or a key may be lost while ChessX is busy; a lost one leaves
    # the panel hidden, or docked, and the menu toggles it: tried again.
    for _ in range(PANEL_TRIES):
        chessx.xdotool("key", "Escape")
        chessx.click(100, 10)  # View
        chessx.xdotool("key", *["Up"] * ANALYSIS_ENTRY_FROM_END, "Return")
        time.sleep(2)
        # Without a window manager the panel docks at the top left corner,
        # too small to read; a double click on its title floats it.
        chessx.click(12, 9, repeat=2)
        panel = gui.wait_for(lambda: chessx.window("^Analysis 1$"), PANEL_LIMIT)
        if panel is not None:
            chessx.xdotool("windowmove", panel, *map(str, PANEL_AT))
            chessx.xdotool("windowsize", panel, *map(str, PANEL_SIZE))
            time.sleep(2)
            return panel
    return None


def analyse(chessx):
    problems = []
    panel = open_panel(chessx)
    if panel is None:
        chessx.screenshot(os.path.join(chessx.work, "no-panel.png"))
        return ["ChessX shows no analysis panel (see no-panel.png)"]
    before = os.path.join(chessx.work, "before.png")
    chessx.screenshot(before)
    chessx.click(*ANALYZE_BUTTON, window=panel)
    if not gui.wait_for(lambda: "analyze" in lines(chessx.sent), LINE_LIMIT):
        return ["ChessX did not send analyze"]
    sent = lines(chessx.sent)
    if not any(line.startswith("setboard " + FEN.split(" ")[0]) for line in sent):
        problems.append("ChessX did not send the position of the game it opened")
    first = lambda: [match.group(1) for match in map(THINKING.match, lines(chessx.heard)) if match]
    if not gui.wait_for(first, LINE_LIMIT):
        return problems + ["no thinking line came back"]
    time.sleep(3)  # the panel shows the lines, and more come
    if not all(BLACK_MOVE.match(move) for move in first()):
        problems.append("lines not of the position set: " + " ".join(first()))
    problems += [f"Velmora played {line} instead of analysing" for line in lines(chessx.heard)
                 if line.startswith("move ")]
    after = os.path.join(chessx.work, "chessx-analysis.png")
    chessx.screenshot(after)
    if text_pixels(before, PANEL_AT) >= TEXT_PIXELS:
        problems.append("the analysis panel was not blank before the analysis")
    if text_pixels(after, PANEL_AT) < TEXT_PIXELS:
        problems.append("the analysis panel shows no lines")
    return problems


def test_analysis_panel_shows_velmora_lines(engine, work):
    chessx = gui.find_program("chessx")
    if not chessx or not shutil.which("Xvfb") or not shutil.which("xdotool") or not shutil.which("import"):
        pytest.skip("chessx, Xvfb, xdotool or imagemagick is not installed")
    pytest.importorskip("PIL", reason="python3-pil is not installed")
    standard = os.path.join(os.path.dirname(engine), "velmora-standard")
    session = ChessX(chessx, standard, work)
    try:
        problems = analyse(session)
    finally:
        session.close()
    problems += [f"Velmora answered: {line}" for line in lines(session.heard)
                 if line.startswith(("Error", "Illegal move", "tellusererror"))]
    assert not problems, "\n".join(problems)
