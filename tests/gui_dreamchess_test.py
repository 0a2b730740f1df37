"""A game of DreamChess against Velmora started as velmora-standard.

DreamChess starts its engine by name, without arguments, so it needs the
engine's second name. On a private display DreamChess gets a new game
(Human vs. CPU, the human White); each White move, chosen by a separate
Velmora search of the game so far, is played with two clicks on DreamChess's
board, and Velmora answers as Black. Every move clicked must reach the
engine as clicked (DreamChess takes it only in the position it shows, so a
reply it had not applied would derail the game), every move of the engine
must be answered within the limit, and nothing the engine sends may be an
error. The engine's traffic is kept both ways, and a screenshot of the end.

Needs the Debian packages dreamchess, xvfb, xdotool, imagemagick and
python3-numpy; skipped without them.
"""

import os
import re
import shutil
import subprocess
import time

import pytest

from conftest import RANDOM_TAB
from velmora_tools import gui

MOVES = 8  # White moves, each answered by Velmora
REPLY_LIMIT = 60
ANIMATION = 3
WINDOW_LIMIT = 30
XDOTOOL_LIMIT = 30
HELPER_LIMIT = 60
# DreamChess's window, and the corners of the playing squares of its board
# as it draws it there for White, in window pixels: a8, h8, h1, a1.
WINDOW_SIZE = (640, 480)
BOARD_CORNERS = [(153, 117), (492, 117), (553, 468.5), (90.5, 468.5)]
# A click not taken (the board still busy) is tried once more after this.
CLICK_LIMIT = 8
ENGINE_MOVE = re.compile(r"^move ([a-h][1-8][a-h][1-8][nbrq]?)$")


def homography(corners):
    """The projective map from board units (files 0..8 left to right,
    ranks 8..0 top to bottom as 0..8) onto the screen."""
    units = [(0, 0), (8, 0), (8, 8), (0, 8)]
    rows = []
    for (x, y), (u, v) in zip(units, corners):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y, u])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y, v])
    import numpy

    matrix = numpy.array([row[:8] for row in rows], dtype=float)
    target = numpy.array([row[8] for row in rows], dtype=float)
    return numpy.append(numpy.linalg.solve(matrix, target), 1.0).reshape(3, 3)


def square_point(square, mapping):
    """The window pixel at the middle of a square such as 'e2'."""
    x = ord(square[0]) - ord("a") + 0.5
    y = 8 - int(square[1]) + 0.5
    u, v, w = mapping @ [x, y, 1.0]
    return round(u / w), round(v / w)


def white_move(velmora, moves, folder):
    """Velmora's own choice for White after `moves`, from a search of its own."""
    script = "xboard\nprotover 2\nnew\nforce\n" + "".join(m + "\n" for m in moves) + "sd 3\ngo\n"
    run = subprocess.run([velmora, "-protocol", "standard"], input=script, capture_output=True,
                         text=True, cwd=folder, timeout=HELPER_LIMIT)
    found = [m.group(1) for m in map(ENGINE_MOVE.match, run.stdout.splitlines()) if m]
    return found[0] if found else None


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as log:
        return log.read().splitlines()


class Game:
    def __init__(self, dreamchess, engine, work):
        self.folder = os.path.join(work, "velmora")
        os.makedirs(self.folder)
        shutil.copy(RANDOM_TAB, self.folder)
        self.sent = os.path.join(work, "to-velmora.log")
        self.heard = os.path.join(work, "from-velmora.log")
        wrapper = os.path.join(work, "velmora-standard")
        gui.write_logging_wrapper(wrapper, engine, self.folder, self.sent, self.heard)
        self.display = gui.Display(os.path.join(work, "xvfb.log"))
        self.env = gui.private_env(work, self.display)
        self.gui = subprocess.Popen([dreamchess, "-1", wrapper], cwd=work, env=self.env,
                                    stdout=open(os.path.join(work, "dreamchess.out"), "w"),
                                    stderr=subprocess.STDOUT, start_new_session=True)

    def xdotool(self, *words):
        return subprocess.run(["xdotool", *words], env=self.env, capture_output=True, text=True,
                              timeout=XDOTOOL_LIMIT).stdout

    def window(self):
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.gui.pid), "--name", "DreamChess").split()
        return found[0] if found else None

    def key(self, window, name):
        self.xdotool("key", "--window", window, name)
        time.sleep(0.5)

    def click(self, window, point):
        self.xdotool("mousemove", "--window", window, str(point[0]), str(point[1]),
                     "sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mouseup", "1")
        time.sleep(0.7)

    def close(self):
        gui.stop(self.gui, "DreamChess")
        self.display.close()


def play(game, helper, helper_folder):
    problems = []
    window = gui.wait_for(game.window, WINDOW_LIMIT)
    if window is None:
        return ["DreamChess shows no window"]
    size = dict(line.split("=") for line in game.xdotool("getwindowgeometry", "--shell", window).split())
    if (int(size["WIDTH"]), int(size["HEIGHT"])) != WINDOW_SIZE:
        return [f"DreamChess's window is {size['WIDTH']}x{size['HEIGHT']}, not the {WINDOW_SIZE} measured"]
    time.sleep(3)  # the title menu fades in
    game.key(window, "Return")  # New Game
    game.key(window, "Return")  # Start Game: Human vs. CPU
    if not gui.wait_for(lambda: "new" in lines(game.sent), 30):
        return ["DreamChess did not start a game with the engine"]
    time.sleep(2)
    mapping = homography(BOARD_CORNERS)
    moves = []
    for _ in range(MOVES):
        move = white_move(helper, moves, helper_folder)
        if move is None:
            break  # the game is over
        replies = len([line for line in lines(game.heard) if ENGINE_MOVE.match(line)])
        for _ in range(2):
            game.click(window, square_point(move[:2], mapping))
            game.click(window, square_point(move[2:4], mapping))
            if gui.wait_for(lambda: move in lines(game.sent), CLICK_LIMIT):
                break
        if move not in lines(game.sent):
            return problems + [f"DreamChess did not send the clicked move {move} after {' '.join(moves)}"]
        answers = lambda: [m.group(1) for m in map(ENGINE_MOVE.match, lines(game.heard)) if m]
        if not gui.wait_for(lambda: len(answers()) > replies, REPLY_LIMIT):
            return problems + [f"Velmora did not answer {move}"]
        moves += [move, answers()[-1]]
        time.sleep(ANIMATION)  # a click during the reply's animation is not taken
    if len(moves) < 2 * MOVES:
        problems.append(f"the game ended after {len(moves)} plies")
    return problems


def test_game_against_velmora_standard(engine, work):
    dreamchess = gui.find_program("dreamchess")
    if not dreamchess or not shutil.which("Xvfb") or not shutil.which("xdotool") \
            or not os.path.exists("/usr/bin/convert"):
        pytest.skip("dreamchess, Xvfb, xdotool or imagemagick is not installed")
    pytest.importorskip("numpy", reason="python3-numpy is not installed")
    helper_folder = os.path.join(work, "helper")
    os.makedirs(helper_folder)
    shutil.copy(RANDOM_TAB, helper_folder)
    standard = os.path.join(os.path.dirname(engine), "velmora-standard")
    game = Game(dreamchess, standard, work)
    try:
        problems = play(game, engine, helper_folder)
        game.display.screenshot(os.path.join(work, "dreamchess.png"))
    finally:
        game.close()
    problems += [f"Velmora answered: {line}" for line in lines(game.heard)
                 if line.startswith(("Error", "Illegal move", "tellusererror"))]
    assert not problems, "\n".join(problems)
