"""A game in Scid against Velmora as a UCI engine.

Scid (Debian package scid) plays a serious game, its play mode that takes
only UCI engines, with Velmora as Black on a private Xvfb display: tkscid
runs Scid's own start-up, serious-game and UCI code, with the player's moves
(random legal ones, seeded) made through Scid's move entry by
gui_scid_driver.tcl. Pondering is on, so Scid also sends "go ponder",
"ponderhit" and "stop". Velmora is listed in Scid's engine file in a HOME of
the test's own.

Faults: a move Velmora sent that is not the game's move (Scid drops an
illegal move without a word), a line from Velmora that is no UCI line, a
message box (Scid's repetition draw aside), a game that does not end in
time, an exit status other than 0. Skipped when Scid or Xvfb is missing.

Run by hand, it takes a picture of the screen too (that of docs/gui.md):

    python3 tests/gui_scid_test.py --engine build/velmora --work DIR --screenshot 30 PNG
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import pytest

from conftest import RANDOM_TAB
from velmora_tools import gui, uci, xboard

PLIES = 80  # the game's longest length
SEED = 7    # of the player's moves
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_scid_driver.tcl")
# Scid's user folder under HOME, named after its version.
SCID_CONFIG = os.path.join(".scid4.7", "config")
# Scid's own end of a game by repetition.
REPETITION = "Draw"
# Scid and the engine have this long to leave after the game.
EXIT_LIMIT = 20


def engine_list(engine_command, folder):
    """Scid's engine file with Velmora as its only, UCI, engine."""
    return ("engine {\n"
            "  Name Velmora\n"
            f"  Cmd  {{{engine_command}}}\n"
            "  Args {}\n"
            f"  Dir  {{{folder}}}\n"
            "  Elo  0\n  Time 0\n  URL  {}\n  UCI 1\n  UCIoptions {}\n}\n")


def velmora_moves(traffic):
    """The moves Velmora sent for Scid to play, in order: the answers to go
    and, after ponderhit, to go ponder; a pondering search's answer to stop
    is not played."""
    moves, awaiting = [], None
    for line in traffic:
        command = re.match(r"^(?:3 )?Scid  : (\w+)(.*)$", line)
        if command:
            word, rest = command.groups()
            if word == "go":
                awaiting = "ponder" if " ponder" in rest else "move"
            elif word == "ponderhit" and awaiting == "ponder":
                awaiting = "move"
            continue
        answer = re.match(r"^Engine: bestmove (\S+)", line)
        if answer:
            if awaiting == "move":
                moves.append(answer.group(1))
            awaiting = None
    return moves


def read(path):
    return open(path).read() if os.path.exists(path) else ""


def engine_statuses(folder):
    """The exit statuses the engine's wrapper wrote, one a process; Scid does
    not wait for its engines to end, so they are waited for."""
    path, started = os.path.join(folder, "exit-status.log"), os.path.join(folder, "started.log")
    deadline = time.monotonic() + EXIT_LIMIT
    while len(read(path).split()) < len(read(started).split()) and time.monotonic() < deadline:
        time.sleep(0.2)
    return read(path).split()


def check(work, traffic, finished, limit):
    """The faults of the game, as text lines, the game and its end."""
    out = os.path.join(work, "out")

    faults = []
    if not finished:
        faults.append(f"the game did not end within {limit} s")
    popups = [line for line in read(os.path.join(out, "popups.txt")).splitlines() if line != REPETITION]
    faults += [f"Scid showed a message: {line}" for line in popups]
    sent = [line[len("Engine: "):] for line in traffic if line.startswith("Engine: ")]
    faults += [f"not a UCI line: {line!r}" for line in sent if not uci.LINE.match(line)][:5]
    game = read(os.path.join(out, "moves.txt")).split()
    played, answered = game[1::2], velmora_moves(traffic)
    if played != answered:
        faults.append(f"Velmora's moves {answered} are not the game's {played}")
    if len(played) < 5:
        faults.append(f"Velmora made only {len(played)} moves")
    if not any(re.match(r"^3 Scid  : go ponder ", line) for line in traffic):
        faults.append("Scid never let Velmora ponder")
    # Scid's analysis window, docked at the start, runs Velmora too.
    statuses = engine_statuses(os.path.join(work, "engine"))
    if not statuses or any(status != "0" for status in statuses):
        faults.append(f"Velmora's exit statuses: {statuses}")
    return faults, game, read(os.path.join(out, "finished.txt")).strip()


def play(engine, work, screenshot=None):
    """One serious game in Scid; its faults, its moves and its end. With
    `screenshot` (seconds, PNG file) a picture of the screen is taken that
    long after the start."""
    engine_folder = os.path.join(work, "engine")
    for folder in (engine_folder, os.path.join(work, "out")):
        os.makedirs(folder)
    shutil.copy(RANDOM_TAB, os.path.join(engine_folder, "random.tab"))
    wrapper = xboard.write_engine_wrapper(engine_folder, os.path.abspath(engine), "uci")
    display = gui.Display(os.path.join(work, "xvfb.log"))
    env = gui.private_env(work, display)
    config = os.path.join(env["HOME"], SCID_CONFIG)
    os.makedirs(config)
    with open(os.path.join(config, "engines.dat"), "w") as engines:
        engines.write(engine_list(wrapper, engine_folder))

    # Velmora's clock of a minute and a second a move, Scid's second between
    # its looks at the board, and the start.
    limit = 2 * 60 + 3 * PLIES + 60
    log_path = os.path.join(work, "traffic.log")
    try:
        with open(log_path, "w") as log:
            process = subprocess.Popen([gui.find_program("tkscid"), DRIVER, gui.find_program("scid"),
                                        os.path.join(work, "out"), str(PLIES), str(SEED)],
                                       cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
            started = time.monotonic()
            while process.poll() is None and time.monotonic() - started < limit:
                if screenshot and time.monotonic() - started >= screenshot[0]:
                    display.screenshot(screenshot[1])
                    screenshot = None
                time.sleep(0.5)
            finished = os.path.exists(os.path.join(work, "out", "finished.txt"))
            if process.poll() is None:
                gui.stop(process, "tkscid", EXIT_LIMIT)
    finally:
        display.close()
    with open(log_path, errors="replace") as log:
        traffic = log.read().splitlines()
    return check(work, traffic, finished, limit)


def missing():
    return [name for name in ("tkscid", "scid", "Xvfb") if not gui.find_program(name)]


def test_serious_game_in_scid(engine, work):
    if missing():
        pytest.skip("not installed: " + ", ".join(missing()) + " (Debian packages scid, xvfb)")
    faults, game, end = play(engine, work)
    print(f"Scid against Velmora: {len(game)} plies, ended by {end or 'nothing'}: {' '.join(game)}")
    assert not faults, "\n".join(faults)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--work", required=True, help="a folder for the game, made anew")
    parser.add_argument("--screenshot", nargs=2, metavar=("SECONDS", "PNG"))
    args = parser.parse_args()
    if missing():
        sys.exit("not installed: " + ", ".join(missing()))
    shutil.rmtree(args.work, ignore_errors=True)
    shot = (float(args.screenshot[0]), os.path.abspath(args.screenshot[1])) if args.screenshot else None
    faults, game, end = play(args.engine, os.path.abspath(args.work), shot)
    print(f"Scid against Velmora: {len(game)} plies, ended by {end or 'nothing'}")
    print("\n".join(faults) or "no fault")
    sys.exit(1 if faults else 0)
