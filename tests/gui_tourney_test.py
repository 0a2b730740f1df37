"""A tourney-manager round of Velmora against hoichess on xboard.

tourney-manager (Debian package tourney-manager) runs each game as an xboard
process with the engines' commands; it starts Velmora with an empty word
after its options, which the engine must skip. The round of four games, the
colours alternating, must end with a result in every PGN, no forfeit, no
loss on time and no move Velmora refused.

Skipped when tourney-manager, xboard, Xvfb or hoichess is missing.
"""

import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from conftest import RANDOM_TAB
from velmora_tools.gui import Display, find_program, private_env
from velmora_tools.xboard import own_settings

GAMES = 4
SECONDS = 10   # clock per side and game
VELMORA_ARGS = "-protocol standard"
RESULT = re.compile(r'^\[Result "(1-0|0-1|1/2-1/2)"\]$', re.M)
FORFEIT = re.compile(r"illegal|invalid|time|flag|crash|disconnect|exited", re.I)
REFUSED = re.compile(r"first : (Illegal move|Error|ERROR)|second: Illegal move")


def write_config(folder, engine, opponent, velmora_args, seconds, settings):
    velmora_dir = os.path.join(folder, "velmora")
    opponent_dir = os.path.join(folder, "opponent")
    os.makedirs(velmora_dir)
    os.makedirs(opponent_dir)
    with open(os.path.join(folder, "round.conf"), "w") as config:
        # tourney-manager gives xboard whole minutes; the options after it in
        # xboard_user_args shorten the games, and settle long ones as draws.
        # xboard_user_args come last and open with xboard's own settings
        # file, which holds none of tourney-manager's options.
        config.write(f"""xboard_path = {find_program("xboard")}
xboard_user_args = {" ".join(f"'{word}'" for word in settings)} -tc 0:{seconds:02d} -mps 40 -xpopup -saveSettingsOnExit false -adjudicateDrawMoves 50 -autoflag
games_per_match = {GAMES}
time_per_session = 1
moves_per_session = 40
type = rr

engine = Velmora
bin = {engine}
dir = {velmora_dir}
args = {velmora_args}

engine = HoiChess
bin = {opponent}
dir = {opponent_dir}
args =

player = Velmora
player = HoiChess
""")
    return velmora_dir


def test_round_against_hoichess(engine, work):
    programs = {name: find_program(name)
                for name in ("tourney-manager", "xboard", "Xvfb", "hoichess")}
    missing = [name for name, path in programs.items() if not path]
    if missing:
        pytest.skip("not installed: " + ", ".join(missing))
    velmora_dir = write_config(work, engine, programs["hoichess"],
                               VELMORA_ARGS, SECONDS, own_settings(work))
    shutil.copy(RANDOM_TAB, os.path.join(velmora_dir, "random.tab"))

    display = Display(os.path.join(work, "xvfb.log"))
    # The xboards and engines it starts are its children, in its session.
    manager = subprocess.Popen([programs["tourney-manager"], "round"], cwd=work,
                               env=private_env(work, display),
                               stdin=subprocess.PIPE, stdout=open(os.path.join(work, "manager.out"), "w"),
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
    pgns = [os.path.join(work, f"round.match-001-{game:03d}.pgn") for game in range(1, GAMES + 1)]
    try:
        manager.stdin.write("create\nstart\n")
        manager.stdin.flush()
        # Each game lasts at most both clocks and xboard's start and end.
        deadline = time.monotonic() + GAMES * (2 * SECONDS + 30)
        while time.monotonic() < deadline and not all(os.path.exists(pgn) for pgn in pgns):
            time.sleep(1)
        time.sleep(2)
        manager.stdin.write("quit\n")
        manager.stdin.close()
        manager.wait(timeout=60)
    except subprocess.TimeoutExpired:
        print("tourney-manager did not end within 60 s of quit; killed")
    finally:
        try:
            os.killpg(manager.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        manager.wait()
        display.close()

    faults = []
    for number, pgn in enumerate(pgns, 1):
        if not os.path.exists(pgn):
            faults.append(f"game {number}: no PGN")
            continue
        text = open(pgn, errors="replace").read()
        result = RESULT.search(text)
        comments = re.findall(r"\{([^}]*)\}", text)
        reason = comments[-1] if comments else ""
        white = re.search(r'^\[White "(.*)"\]$', text, re.M)
        print(f"game {number}: {white.group(1) if white else '?'} as White, "
              f"{result.group(1) if result else 'no result'} {{{reason}}}")
        if not result:
            faults.append(f"game {number}: no result")
        elif FORFEIT.search(reason):
            faults.append(f"game {number}: ended by {reason}")
        log = pgn[:-len(".pgn")] + ".log"
        if os.path.exists(log):
            faults += [f"game {number}: {line}" for line in open(log, errors="replace").read().splitlines()
                       if REFUSED.search(line)][:5]
        else:
            faults.append(f"game {number}: no xboard log")
    output = open(os.path.join(work, "manager.out"), errors="replace").read()
    faults += [f"tourney-manager: {line}" for line in output.splitlines() if line.startswith("Error")]
    assert not faults, "\n".join(faults)
