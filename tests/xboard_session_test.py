"""Scripted xboard sessions: keys typed into a real xboard on a private display.

Take-back: xboard loads a game and sends its six moves to Velmora; three
presses of Backward (Alt+Left) in Edit Game mode send "undo" three times;
Machine Black (Ctrl+B) then asks Velmora for Black's move after 1. e4 e5
2. Nf3. Velmora must report the three moves it took back and answer with a
move of a Black piece; had a take-back gone wrong, it would think it plays
White, or play from the wrong position.

Stalemate: xboard loads a game one move before a stalemate, Velmora takes
Black (Ctrl+B) and the move that stalemates it is typed in; xboard must end
the game as stalemate with Velmora having accepted the move.

Both run with xboard's window where a user's saved layout would put it
(-x 370 -y 198, in the session's own settings file): the keys go to the
window xboard shows, wherever it is. In both, Velmora must leave with exit
status 0. Needs the Debian packages xboard, xvfb and xdotool; skipped
without them.
"""

import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from conftest import RANDOM_TAB
from velmora_tools import gui, xboard
from velmora_tools.match import BoardTracker

TAKE_BACK_GAME = "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5\n"
TAKE_BACK_MOVES = ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"]
PLIES_KEPT = 3
TAKE_BACK_REPORTS = ["Undoing move 3... f8-c5 ", "Undoing move 3. f1-c4 ",
                     "Undoing move 2... b8-c6 "]

# The shortest known stalemate; 10. Qe6 leaves Black without a move.
STALEMATE_GAME = ("1. e3 a5 2. Qh5 Ra6 3. Qxa5 h5 4. h4 Rah6 5. Qxc7 f6 6. Qxd7+ Kf7 "
                  "7. Qxb7 Qd3 8. Qxb8 Qh7 9. Qxc8 Kg6\n")
STALEMATE_LAST_LOADED = "f7g6"
STALEMATE_MOVE = "c8e6"

# The layout of a user who moved xboard's window: the keys must follow it.
MOVED_WINDOW = ["-x", "370", "-y", "198"]
WINDOW_LIMIT = 30
XDOTOOL_LIMIT = 30


class Session:
    """xboard with Velmora as its only engine, in a folder of its own, with a
    settings file and a HOME of its own there."""

    def __init__(self, program, engine, folder, game, clock, extra=()):
        os.makedirs(os.path.join(folder, "velmora"))
        if os.path.exists(RANDOM_TAB):
            shutil.copy(RANDOM_TAB, os.path.join(folder, "velmora"))
        with open(os.path.join(folder, "game.pgn"), "w") as pgn:
            pgn.write(game)
        self.folder = folder
        self.debug_log = os.path.join(folder, "debug.log")
        self.display = gui.Display(os.path.join(folder, "xvfb.log"))
        self.env = gui.private_env(folder, self.display)
        wrapper = xboard.write_engine_wrapper(folder, os.path.abspath(engine))
        self.gui = subprocess.Popen(
            [program, *xboard.own_settings(folder, MOVED_WINDOW),
             "-fcp", wrapper, "-fd", os.path.join(folder, "velmora"),
             "-lgf", "game.pgn", "-timeDelay", "0", "-tc", clock,
             "-debug", "-nameOfDebugFile", self.debug_log, "-xpopup", "-xexit",
             *xboard.REFEREE_OPTIONS, *extra],
            cwd=folder, env=self.env, stdout=open(os.path.join(folder, "xboard.out"), "w"),
            stderr=subprocess.STDOUT, start_new_session=True)

    def log_lines(self):
        if not os.path.exists(self.debug_log):
            return []
        with open(self.debug_log, errors="replace") as log:
            return log.read().splitlines()

    def traffic(self, direction):
        """Lines xboard sent to Velmora (">") or received from it ("<")."""
        found = (re.match(r"^\d+ ([<>])first : ?(.*)$", line) for line in self.log_lines())
        return [match.group(2) for match in found if match and match.group(1) == direction]

    def xdotool(self, *words):
        return subprocess.run(["xdotool", *words], env=self.env, capture_output=True,
                              text=True, timeout=XDOTOOL_LIMIT).stdout

    def window(self):
        """xboard's board window, wherever its settings put it; None while
        it is not shown."""
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.gui.pid),
                             "--name", "^xboard").split()
        return found[0] if found else None

    def keys(self, *xdotool_words):
        """Keys for the board window: the pointer is put on its middle, where
        the focus follows it (there is no window manager)."""
        window = gui.wait_for(self.window, WINDOW_LIMIT)
        if window is None:
            raise RuntimeError("xboard shows no board window")
        size = dict(line.split("=") for line in
                    self.xdotool("getwindowgeometry", "--shell", window).split())
        subprocess.run(["xdotool", "mousemove", "--window", window,
                        str(int(size["WIDTH"]) // 2), str(int(size["HEIGHT"]) // 2),
                        *xdotool_words], env=self.env, check=True, timeout=XDOTOOL_LIMIT)

    def close(self):
        """Ends xboard alone (killed when SIGTERM does not end it); xboard
        tells Velmora to quit, or Velmora reads the end of its input, and
        leaves by itself. Whatever is left of the session is killed then."""
        gui.stop(self.gui, "xboard")
        velmora_left = gui.wait_for(lambda: os.path.exists(self.exit_log()), 10)
        try:
            os.killpg(self.gui.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.display.close()
        return velmora_left

    def exit_log(self):
        return os.path.join(self.folder, "velmora", "exit-status.log")

    def rejections(self):
        with open(os.path.join(self.folder, "xboard.out"), errors="replace") as out:
            rejected = [line.strip() for line in out if "llegal move" in line]
        return rejected + [line for line in self.traffic("<")
                           if line.startswith("ERROR: illegal move")]


def take_back(session):
    problems = []
    if not gui.wait_for(lambda: TAKE_BACK_MOVES[-1] in session.traffic(">"), 60):
        return ["xboard did not send the loaded game to the engine"]
    for _ in range(len(TAKE_BACK_MOVES) - PLIES_KEPT):
        session.keys("key", "alt+Left")
        time.sleep(0.5)
    undos = lambda: session.traffic(">").count("undo")
    if not gui.wait_for(lambda: undos() == 3, 20):
        problems.append(f"xboard sent {undos()} undo commands, not 3")
    session.keys("key", "ctrl+b")
    moves = lambda: [line.split()[1] for line in session.traffic("<")
                     if line.startswith("move ") and len(line.split()) > 1]
    if not gui.wait_for(moves, 120):
        return problems + ["Velmora made no move as Black"]
    replies = session.traffic("<")
    problems += [f"missing take-back report: {report!r}"
                 for report in TAKE_BACK_REPORTS if report not in replies]
    board = BoardTracker()
    for move in TAKE_BACK_MOVES[:PLIES_KEPT]:
        board.play(move)
    piece = board.squares.get(moves()[0].replace("-", "")[:2])
    if piece is None or not piece.islower():
        problems.append(f"Velmora's move {moves()[0]} is no Black move after 1. e4 e5 2. Nf3")
    return problems


def stalemate(session):
    if not gui.wait_for(lambda: STALEMATE_LAST_LOADED in session.traffic(">"), 60):
        return ["xboard did not send the loaded game to the engine"]
    session.keys("key", "ctrl+b")
    time.sleep(0.5)
    # A move typed on the board opens xboard's move box; Return plays it.
    session.keys("type", STALEMATE_MOVE)
    time.sleep(0.5)
    session.keys("key", "Return")
    ended = lambda: any(line.startswith("GameEnds(") and "Stalemate" in line
                        for line in session.log_lines())
    problems = []
    if not gui.wait_for(ended, 20):
        problems.append("xboard did not end the game as stalemate")
    if STALEMATE_MOVE not in session.traffic(">"):
        problems.append("xboard did not send the stalemating move to Velmora")
    return problems


SESSIONS = [("take-back", TAKE_BACK_GAME, take_back),
            ("stalemate", STALEMATE_GAME, stalemate)]


@pytest.mark.parametrize("name, game, run", SESSIONS, ids=[session[0] for session in SESSIONS])
def test_session(engine, work, pytestconfig, name, game, run):
    program = gui.find_program("xboard")
    if not program or not shutil.which("Xvfb") or not shutil.which("xdotool"):
        pytest.skip("xboard, Xvfb or xdotool is not installed")
    session = Session(program, engine, os.path.join(work, name), game,
                      pytestconfig.getoption("tc"))
    try:
        problems = run(session)
    finally:
        left = session.close()
    problems += [f"xboard: {line}" for line in session.rejections()]
    if not left:
        problems.append("Velmora did not end when xboard went away")
    else:
        with open(session.exit_log()) as statuses:
            problems += [f"Velmora's exit status {status}"
                         for status in statuses.read().split() if status != "0"]
    assert not problems, "\n".join(problems)
