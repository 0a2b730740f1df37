"""xboard as a referee: the options that decide a game, a settings file
of its own, a wrapper that records the engine's exit status, and a run
watched for a hang."""

import os
import re
import signal
import subprocess
import time
from collections.abc import Sequence
from typing import Optional

from .gui import Display, private_env

WRAPPER_NAME = "velmora-wrapper"
# xboard reads the user's ~/.xboardrc, where an interactive xboard saved its
# options on exit (a draw after 30 moves would creep into the next match):
# the rules that decide a game are given explicitly, and nothing is saved.
REFEREE_OPTIONS = ["-saveSettingsOnExit", "false", "-testLegality", "true",
                   "-checkMates", "true", "-testClaims", "true",
                   "-adjudicateLossThreshold", "0", "-usePolyglotBook", "false",
                   "-firstTimeOdds", "1", "-secondTimeOdds", "1", "-xponder"]
# xboard finds ~/.xboardrc through the account entry, so a changed HOME does
# not hide it, and reads it before its command line. A settings file of its
# own, named first on the command line, puts back the saved options that
# change what the scripts see: the window's place and size and the windows
# opened with it, the engines' memory and cores, the draw rules and the PGN
# style; the values are those of an xboard never run before. Being the file
# last read, it is also the one xboard would save to.
SETTINGS_NAME = "xboard-settings"
OWN_SETTINGS = ["-x", "0", "-y", "0", "-boardSize", "Middling",
                "-engineOutputUp", "false", "-moveHistoryUp", "false",
                "-evalGraphUp", "false", "-icsUp", "false",
                "-popupMoveErrors", "false", "-autoSaveGames", "false",
                "-oneClickMove", "false", "-alwaysPromoteToQueen", "false",
                "-defaultHashSize", "64", "-smpCores", "1", "-niceEngines", "0",
                "-featureDefaults", '""', "-materialDraws", "true",
                "-trivialDraws", "false", "-ruleMoves", "51", "-repeatsToDraw", "6",
                "-timeOddsMode", "0", "-oldSaveStyle", "false"]

# Texts xboard writes in the game's closing comment.
TIME_LOSS = re.compile(r"wins on time|flag fell|loses on time", re.I)
FORFEIT = re.compile(r"invalid move|illegal move", re.I)
ENGINE_GONE = re.compile(r"Error writing to|exited unexpectedly|crashed|"
                         r"Error reading from", re.I)


def parse_seconds(text: str) -> int:
    """Minutes, or minutes:seconds, as xboard's -tc takes them."""
    minutes, _, seconds = text.partition(":")
    return int(minutes or 0) * 60 + int(seconds or 0)


def own_settings(folder: str, extra: Sequence[str] = ()) -> list[str]:
    """Writes xboard's settings file into `folder`: OWN_SETTINGS and then
    `extra` (such as a layout, -x 370 -y 198); returns the options that make
    xboard read it."""
    path = os.path.join(folder, SETTINGS_NAME)
    options = OWN_SETTINGS + list(extra)
    with open(path, "w") as settings:
        settings.writelines(f"{name} {value}\n" for name, value in zip(options[::2], options[1::2]))
    return ["-settingsFile", path]


def write_engine_wrapper(folder: str, engine: str, protocol: str = "winboard") -> str:
    """A shell wrapper that records the engine's exit status, one line per
    process, in exit-status.log, and each start in started.log, so that a
    caller can wait for every status; xboard itself does not notice an
    engine that dies."""
    path = os.path.join(folder, WRAPPER_NAME)
    options = "" if protocol == "winboard" else f" -protocol {protocol}"
    with open(path, "w") as script:
        script.write("#!/bin/sh\n"
                     'echo "$$" >> started.log\n'
                     f"'{engine}'{options}\n"
                     'echo "$?" >> exit-status.log\n')
    os.chmod(path, 0o755)
    return path


def run_xboard(command: list[str], display: Display, out: str, idle_limit: float,
               screenshot: Optional[tuple[float, str]]) -> bool:
    """Runs xboard, with a settings file and a HOME of its own in `out`, until
    it ends by itself, or kills it once the debug log has not grown for
    idle_limit seconds (a hung game). Returns True on a hang."""
    command = [command[0], *own_settings(out), *command[1:]]
    env = private_env(out, display)
    debug_log = os.path.join(out, "debug.log")
    with open(os.path.join(out, "xboard.out"), "w") as output:
        process = subprocess.Popen(command, cwd=out, env=env, stdout=output,
                                   stderr=subprocess.STDOUT,
                                   start_new_session=True)
        started = last_change = time.monotonic()
        last_size = -1
        while process.poll() is None:
            time.sleep(1)
            now = time.monotonic()
            size = os.path.getsize(debug_log) if os.path.exists(debug_log) else 0
            if size != last_size:
                last_size, last_change = size, now
            if screenshot and now - started >= screenshot[0]:
                display.screenshot(screenshot[1])
                screenshot = None
            if now - last_change > idle_limit:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                return True
    return False
