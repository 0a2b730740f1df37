#!/usr/bin/env python3
"""Taking moves back in xboard: a scripted session on a private display.

xboard loads a game and sends its six moves to Velmora; three presses of
Backward (Alt+Left) in Edit Game mode send "undo" three times; Machine Black
(Ctrl+B) then asks Velmora for Black's move after 1. e4 e5 2. Nf3. Velmora
must report the three moves it took back and answer with a move of a Black
piece that xboard accepts; had a take-back gone wrong, it would think it
plays White, or play from the wrong position.

Needs the Debian packages xboard, xvfb and xdotool; exits with 77 (skipped)
without them.
"""

import argparse
import importlib.machinery
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
OPENING = "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5\n"
OPENING_MOVES = ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"]
PLIES_KEPT = 3
RANDOM_TAB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "random.tab")
TAKE_BACK_REPORTS = ["Undoing move 3... f8-c5 ", "Undoing move 3. f1-c4 ",
                     "Undoing move 2... b8-c6 "]


def load_match_module(path):
    """tools/match has no .py suffix; load it as a module for its Xvfb
    display and its board tracker."""
    loader = importlib.machinery.SourceFileLoader("match", path)
    spec = importlib.util.spec_from_loader("match", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def engine_lines(debug_log):
    """What xboard sent to the engine (">") and what it answered ("<")."""
    if not os.path.exists(debug_log):
        return []
    lines = []
    with open(debug_log, errors="replace") as log:
        for line in log:
            found = re.match(r"^\d+ ([<>])first : ?(.*)$", line.rstrip("\n"))
            if found:
                lines.append(found.groups())
    return lines


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--match", required=True, help="tools/match")
    parser.add_argument("--work", required=True)
    parser.add_argument("--tc", default="0:40", help="xboard's -tc")
    args = parser.parse_args()

    match = load_match_module(args.match)
    xboard = match.find_program("xboard")
    if not xboard or not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("xboard, Xvfb or xdotool is not installed")
        return SKIP

    shutil.rmtree(args.work, ignore_errors=True)
    engine_dir = os.path.join(args.work, "velmora")
    os.makedirs(engine_dir)
    if os.path.exists(RANDOM_TAB):
        shutil.copy(RANDOM_TAB, engine_dir)
    with open(os.path.join(args.work, "game.pgn"), "w") as pgn:
        pgn.write(OPENING)
    debug_log = os.path.join(args.work, "debug.log")

    display = match.Display(os.path.join(args.work, "xvfb.log"))
    env = dict(os.environ, DISPLAY=display.name)
    gui = subprocess.Popen(
        [xboard, "-fcp", os.path.abspath(args.engine), "-fd", engine_dir,
         "-lgf", "game.pgn", "-timeDelay", "0", "-tc", args.tc,
         "-debug", "-nameOfDebugFile", debug_log, "-xpopup", "-xexit"],
        cwd=args.work, env=env, stdout=open(os.path.join(args.work, "xboard.out"), "w"),
        stderr=subprocess.STDOUT, start_new_session=True)

    def sent(text):
        return [message for direction, message in engine_lines(debug_log)
                if direction == ">" and message == text]

    def answers():
        return [message for direction, message in engine_lines(debug_log)
                if direction == "<"]

    def key(name):
        subprocess.run(["xdotool", "mousemove", "200", "300", "key", name],
                       env=env, check=True)

    problems = []
    try:
        if not wait_for(lambda: sent(OPENING_MOVES[-1]), 60):
            problems.append("xboard did not send the loaded game to the engine")
        else:
            for _ in range(len(OPENING_MOVES) - PLIES_KEPT):
                key("alt+Left")
                time.sleep(0.5)
            if not wait_for(lambda: len(sent("undo")) == 3, 20):
                problems.append(f"xboard sent {len(sent('undo'))} undo commands, not 3")
            key("ctrl+b")
            if not wait_for(lambda: any(a.startswith("move") for a in answers()), 120):
                problems.append("Velmora made no move as Black")
    finally:
        os.killpg(gui.pid, signal.SIGTERM)
        gui.wait()
        display.close()

    replies = answers()
    for report in TAKE_BACK_REPORTS:
        if report not in replies:
            problems.append(f"missing take-back report: {report!r}")
    moves = [a.split()[1] for a in replies if a.startswith("move") and len(a.split()) > 1]
    if moves:
        board = match.BoardTracker()
        for move in OPENING_MOVES[:PLIES_KEPT]:
            board.play(move)
        piece = board.squares.get(moves[0].replace("-", "")[:2])
        if piece is None or not piece.islower():
            problems.append(f"Velmora's move {moves[0]} is not a Black move after 1. e4 e5 2. Nf3")
    with open(os.path.join(args.work, "xboard.out"), errors="replace") as out:
        rejected = [line for line in out if "llegal move" in line]
    problems += [f"xboard: {line.strip()}" for line in rejected]

    for problem in problems:
        print("FAIL: " + problem)
    print("xboard undo: " + ("failed" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
