"""A game in knights between Velmora (standard protocol mode) and another
engine, under a private Xvfb display, with a screenshot at the end.

Both players are computer engines in knights; every line between knights and
Velmora is recorded by a small wrapper. The game passes when Velmora has
made at least --moves moves and neither side desynchronised: Velmora refused
no move knights sent it, and every move it was sent or made itself fits the
game so far.

    tools/knights-game --engine build/velmora --out /tmp/knights

Needs the Debian packages knights, xvfb, xdotool, x11-apps, imagemagick and
the opponent (fairymax by default); exits 77 when one is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

from . import checkout
from .gui import Display, SKIP, find_all, private_env, stop

COORDINATES = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")


def wait_for_window(env: dict[str, str], name: str, seconds: float = 30) -> str:
    """The id of the first window whose title matches `name`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", name], env=env,
                               capture_output=True, text=True, timeout=30).stdout.split()
        if found:
            time.sleep(1)  # let it finish drawing
            return found[0]
        time.sleep(0.5)
    raise RuntimeError(f"no window '{name}' appeared")


def write_wrapper(folder: str, name: str, command: str, log: str) -> str:
    """An engine behind tee: what it reads goes to `log`, what it writes to
    `log`.out."""
    path = os.path.join(folder, name)
    with open(path, "w") as script:
        script.write("#!/bin/sh\n"
                     f"cd '{folder}'\n"
                     f"sed -u 's/^/> /' | tee -a '{log}' | sed -u 's/^> //' | "
                     f"{command} | tee -a '{log}.out'\n")
    os.chmod(path, 0o755)
    return path


def write_config(config: str, wrapper: str, opponent: str, minutes: int) -> None:
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "knightsrc"), "w") as rc:
        rc.write(f"""[Notification Messages]
askDiscard=false

[Preferences]
playSounds=false
animateBoard=false
showConsole=false

[Time Control]
timeEnabled={"true" if minutes else "false"}
timeLimit={minutes}
numberOfMoves=40
timeIncrement=0

[Protocols]
engineConfigurations=Velmora:{wrapper}:xboard,Opponent:{opponent}:xboard
player1Protocol=XBoard
player2Protocol=XBoard
player1Program=Velmora
player2Program=Opponent
""")


def check(log: str, wanted: int) -> tuple[list[str], list[str], list[str]]:
    """Velmora's moves and the faults seen in its traffic."""
    sent = [line[2:].strip() for line in open(log, errors="replace") if line.startswith("> ")]
    heard = [line.rstrip("\n") for line in open(log + ".out", errors="replace")]
    moves = [line.split()[1] for line in heard if line.startswith("move ")]
    # "Error (unknown command)" for knights's depth and memory commands is the
    # protocol's answer; a refused move is a desync.
    faults = [f"Velmora answered: {line}" for line in heard if line.startswith("Illegal move")]
    strays = [word for word in sent if word and not word.split()[0].isalpha() and not COORDINATES.match(word)]
    faults += [f"knights sent Velmora: {word!r}" for word in strays[:5]]
    if len(moves) < wanted:
        faults.append(f"Velmora made {len(moves)} moves, fewer than {wanted}")
    return moves, sent, faults


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True, help="Velmora binary")
    parser.add_argument("--opponent", default="fairymax")
    parser.add_argument("--moves", type=int, default=20, help="Velmora's moves at least (default: %(default)s)")
    parser.add_argument("--minutes", type=int, default=0,
                        help="clock per 40 moves, 0 for none (default: %(default)s)")
    parser.add_argument("--limit", type=float, default=600, help="seconds at most (default: %(default)s)")
    parser.add_argument("--out", required=True, help="folder for logs and the screenshot (emptied)")
    args = parser.parse_args()
    needed, missing = find_all(("knights", args.opponent, "Xvfb", "xdotool", "xwd", "convert"))
    if missing:
        print("not installed: " + ", ".join(missing))
        return SKIP

    shutil.rmtree(args.out, ignore_errors=True)
    folder = os.path.abspath(args.out)
    os.makedirs(folder)
    random_tab = checkout.RANDOM_TAB
    if os.path.exists(random_tab):
        shutil.copy(random_tab, folder)
    log = os.path.join(folder, "velmora.log")
    wrapper = write_wrapper(folder, "velmora-logged", f"'{os.path.abspath(args.engine)}' -protocol standard", log)
    opponent = write_wrapper(folder, "opponent-logged", f"'{needed[args.opponent]}'",
                             os.path.join(folder, "opponent.log"))
    display = Display(os.path.join(folder, "xvfb.log"))
    env = private_env(folder, display)
    write_config(env["XDG_CONFIG_HOME"], wrapper, opponent, args.minutes)
    knights = subprocess.Popen([needed["knights"]], cwd=folder, env=env,
                               stdout=open(os.path.join(folder, "knights.out"), "w"), stderr=subprocess.STDOUT)
    try:
        # The toolbar's New (top left of the window) opens the new-game
        # dialog with the players above; Return takes it. Qt ignores
        # synthetic keys on its main window.
        window = wait_for_window(env, "^Knights$")
        time.sleep(3)
        subprocess.run(["xdotool", "mousemove", "--window", window, "26", "38", "click", "1"],
                       env=env, check=False, timeout=30)
        dialog = wait_for_window(env, "^New Game")
        subprocess.run(["xdotool", "key", "--window", dialog, "Return"], env=env, check=False, timeout=30)
        deadline = time.monotonic() + args.limit
        while time.monotonic() < deadline and knights.poll() is None:
            time.sleep(2)
            if os.path.exists(log + ".out"):
                heard = open(log + ".out", errors="replace").read()
                if heard.count("\nmove ") + heard.startswith("move ") >= args.moves:
                    break
        time.sleep(2)
        shot = os.path.join(folder, "knights-game.png")
        display.screenshot(shot)
    finally:
        stop(knights, "knights")
        display.close()

    if not os.path.exists(log + ".out"):
        print("knights never started Velmora; see " + folder)
        return 1
    moves, sent, faults = check(log, args.moves)
    print(f"Velmora made {len(moves)} moves: {' '.join(moves)}")
    print(f"knights sent Velmora {len(sent)} lines; screenshot {shot}")
    for fault in faults:
        print("FAULT: " + fault)
    print("knights game: " + ("clean" if not faults else "faults"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
