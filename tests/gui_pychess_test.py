"""Whole games of Velmora through pychess's own engine classes.

pychess (Debian package pychess) drives Velmora and an opponent engine
exactly as its GUI does: its CECPEngine class speaks to both, its GameModel
referees, keeps the clocks and plays book moves from pychess's opening book,
which reaches the engine through setboard (or edit in the default protocol).
Each game must end by mate, resignation, a draw rule or the clock (or by
pychess awarding it to Velmora for the opponent's rejected move): never by
pychess rejecting Velmora's move ("invalid engine move") or an engine dying. Velmora's
thinking lines must read as pychess's engine panel reads them.

In the UCI mode pychess's UCIEngine class speaks to Velmora instead,
pondering on: the game's moves reach it through "position ... moves", and
every line it sends must be one of UCI's.

Skipped when pychess or the opponent is missing.
"""

import asyncio
import atexit
import os
import re
import shutil

import pytest

from conftest import RANDOM_TAB
from velmora_tools import uci as uci_lines
from velmora_tools.gui import find_program

OPPONENT = "fairymax"
GAMES = 2          # Velmora white in odd games
SECONDS = 20       # clock per side
# Both clocks and some slack for start-up and the engines' last words.
GAME_LIMIT = 2 * SECONDS + 60
PROTOCOLS = ("standard", "uci")  # Velmora's -protocol
# How pychess's engine output panel recognises a thinking line (copied from
# its engineOutputPanel): depth, score, time, nodes, moves.
PANEL_LINE = re.compile(r"^([0-9]+)\.? +(\-?[0-9]+) +([0-9]+).?([0-9]*) ([^ ].*)$")
PROTOCOL_FAULT = re.compile(r"^(Illegal move|Error|tellusererror|info string (ERROR|Error))")
# Where pychess keeps its settings, logs and caches: the XDG folder when the
# variable is set, else the folder under HOME.
USER_FOLDERS = [("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", os.path.join(".local", "share")),
                ("XDG_CACHE_HOME", ".cache")]
# An engine has this long to leave after pychess's quit and SIGTERM.
ENGINE_LIMIT = 10


async def start_engine(path, args, color, folder, name, transcript, uci=False, configure=None):
    """A CECPEngine, or a UCIEngine (which ponders), as pychess's engineNest
    builds one, with every line in both directions kept in `transcript`;
    `configure` sets its options (by default a player's strength and time)."""
    from pychess.Players.CECPEngine import CECPEngine
    from pychess.Players.UCIEngine import UCIEngine
    from pychess.System.SubProcess import SubProcess

    os.makedirs(folder, exist_ok=True)
    process = SubProcess(path, args=args, cwd=folder)
    await process.start()
    sent = process.write
    pending = []

    # pychess writes a command and its line end separately.
    def write(text):
        pending.append(text)
        if text.endswith("\n"):
            transcript.append(("to", "".join(pending).rstrip("\n")))
            pending.clear()
        sent(text)

    process.write = write
    process.connect("line", lambda _, line: transcript.append(("from", line.rstrip("\r\n"))))
    engine = (UCIEngine if uci else CECPEngine)(process, color, 2, "")
    engine.setName(name)
    engine.connect("readyForOptions", configure or
                   (lambda e: (e.setOptionStrength(20, not uci), e.setOptionTime(SECONDS, 0, 0))))
    engine.prestart()
    return engine


async def play_game(engine, protocol, velmora_white, opponent, work, number):
    from pychess.Utils.GameModel import GameModel
    from pychess.Utils.TimeModel import TimeModel
    from pychess.Utils.const import WHITE, BLACK

    transcripts = {"velmora": [], "opponent": []}
    velmora_color = WHITE if velmora_white else BLACK
    # The keys are in place before the engine starts: it reads them at once,
    # and a file still being copied gives it keys that are not unique.
    velmora_folder = os.path.join(work, f"velmora-{number}")
    os.makedirs(velmora_folder, exist_ok=True)
    shutil.copy(RANDOM_TAB, os.path.join(velmora_folder, "random.tab"))
    velmora = await start_engine(engine, ["-protocol", protocol], velmora_color, velmora_folder, "Velmora",
                                 transcripts["velmora"], protocol == "uci")
    other = await start_engine(opponent, [], 1 - velmora_color,
                               os.path.join(work, f"opponent-{number}"), "Opponent",
                               transcripts["opponent"])
    model = GameModel(TimeModel(SECONDS, 0))
    players = [velmora, other] if velmora_white else [other, velmora]
    model.setPlayers(players)
    ended = asyncio.get_event_loop().create_future()
    model.connect("game_ended", lambda m, reason: ended.done() or ended.set_result(reason))
    model.start()
    try:
        reason = await asyncio.wait_for(ended, GAME_LIMIT)
    except asyncio.TimeoutError:
        reason = None
    killed = await end_engines({"Velmora": velmora, "the opponent": other}, reason is None)
    return model, reason, transcripts, killed


async def end_engines(engines, unfinished):
    """Waits for the engines to leave after the game (pychess sends them quit
    and SIGTERM at its end; after a game that did not end, SIGTERM comes
    from here), and kills those still there after ENGINE_LIMIT seconds;
    returns their names."""
    killed = []
    for name, engine in engines.items():
        process = engine.engine.proc
        if unfinished and process.returncode is None:
            process.terminate()
        try:
            await asyncio.wait_for(process.wait(), ENGINE_LIMIT)
        except asyncio.TimeoutError:
            process.kill()
            await process.wait()
            killed.append(name)
    return killed


def check_game(model, reason, transcripts, killed, protocol, velmora_white):
    """The faults of one game, as text lines; empty when it was clean."""
    from pychess.Utils import const

    allowed = {const.WON_MATE, const.WON_RESIGN, const.WON_CALLFLAG, const.DRAW_CALLFLAG,
               const.DRAW_50MOVES, const.DRAW_REPETITION, const.DRAW_STALEMATE,
               const.DRAW_INSUFFICIENT, const.DRAW_BLACKINSUFFICIENTANDWHITETIME,
               const.DRAW_WHITEINSUFFICIENTANDBLACKTIME, const.WON_NOMATERIAL}
    names = {value: name for name, value in vars(const).items()
             if name.startswith(("WON_", "DRAW_", "WHITE_", "BLACK_")) and isinstance(value, int)}
    faults = [f"{name} did not leave within {ENGINE_LIMIT} s of the game's end; killed"
              for name in killed]
    # fairymax, set up by edit, takes castling rights that the book's position
    # does not give, and may castle without them: pychess then rejects its
    # move and adjudicates the game to Velmora. A move of Velmora's that
    # pychess rejected would lose it the game instead.
    velmora_won = model.status == (const.WHITEWON if velmora_white else const.BLACKWON)
    if reason is None:
        faults.append(f"the game did not end within {GAME_LIMIT} s")
    elif reason not in allowed and not (reason == const.WON_ADJUDICATION and velmora_won):
        faults.append(f"game ended by {names.get(reason, reason)}")
    sent = [line for direction, line in transcripts["velmora"] if direction == "to"]
    heard = [line for direction, line in transcripts["velmora"] if direction == "from"]
    faults += [f"Velmora answered: {line}" for line in heard if PROTOCOL_FAULT.match(line)]
    uci = protocol == "uci"
    if uci:
        if not any(line.startswith("position ") and " moves " in line for line in sent):
            faults.append("no move of the game reached Velmora (no position with moves sent)")
        faults += [f"not a UCI line: {line!r}" for line in heard if not uci_lines.LINE.match(line)][:5]
    elif not any(line.startswith(("setboard", "edit")) for line in sent):
        faults.append("no book move reached Velmora (no setboard or edit sent)")
    # Velmora moved at least once, from the book's end on.
    moves = [line for line in heard if line.startswith("bestmove " if uci else "move ")]
    if not moves:
        faults.append("Velmora never moved")
    if protocol == "standard":
        thinking = [line for line in heard if PANEL_LINE.match(line.strip())]
        if not thinking:
            faults.append("no thinking line that pychess's engine panel can read")
        strays = [line for line in heard
                  if line and not line.startswith(("#", "move ", "feature ", "pong ", "resign"))
                  and not PANEL_LINE.match(line.strip())]
        faults += [f"line that is neither comment nor protocol: {line!r}" for line in strays[:5]]
    return faults


def mend_pychess_for_this_python():
    """pychess 1.0.3's signal future takes no message in cancel(), which
    Python 3.11's asyncio passes: ending a game or the event loop then raises
    inside pychess, before it tells the engines the result."""
    from pychess import Utils
    cancel = Utils.wait_signal.cancel
    Utils.wait_signal.cancel = lambda self, msg=None: cancel(self)


async def run(engine, opponent, work, protocol):
    """The faults of every game, as lines."""
    faults = []
    for number in range(GAMES):
        velmora_white = number % 2 == 0
        model, reason, transcripts, killed = await play_game(
            engine, protocol, velmora_white, opponent, work, number + 1)
        with open(os.path.join(work, f"game-{number + 1}.log"), "w") as log:
            for side, lines in transcripts.items():
                for direction, line in lines:
                    log.write(f"{side} {direction}: {line}\n")
        from pychess.Utils.const import reprResult
        from pychess.Utils.repr import reprReason_long
        why = reprReason_long.get(reason, str(reason)).replace("%(winner)s", "the winner") \
            .replace("%(loser)s", "the loser")
        print(f"game {number + 1}: Velmora {'white' if velmora_white else 'black'}: "
              f"{reprResult[model.status]} after {len(model.moves)} plies, {why}")
        faults += [f"game {number + 1}: {fault}"
                   for fault in check_game(model, reason, transcripts, killed, protocol, velmora_white)]
    return faults


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_games_through_pychess(engine, work, protocol):
    try:
        import gi
        gi.require_version("Gtk", "3.0")
        import pychess  # noqa: F401
    except (ImportError, ValueError) as error:
        pytest.skip(f"pychess not usable here ({error}); install the Debian package pychess")
    opponent = find_program(OPPONENT)
    if not opponent:
        pytest.skip(f"opponent {OPPONENT} not installed")
    # pychess keeps its settings, logs and caches in the XDG folders, or
    # under HOME: private ones here, and the user's must be left as they were.
    # The process is this test's alone (ctest runs each file by itself), and
    # pychess writes its settings at exit too: the environment stays private.
    guard_folders([os.path.join(os.environ.get(variable) or os.path.join(os.path.expanduser("~"), default),
                                "pychess") for variable, default in USER_FOLDERS])
    home = os.path.join(work, "home")
    os.environ["HOME"] = home
    os.environ.update((variable, os.path.join(home, default)) for variable, default in USER_FOLDERS)
    mend_pychess_for_this_python()
    faults = asyncio.run(run(engine, opponent, work, protocol))
    assert not faults, "\n".join(faults)


def guard_folders(folders):
    """Makes the test fail when a file under the user's `folders` is new or
    changed at the very end. pychess writes its settings at exit too: this
    check, registered before pychess is loaded, runs after its exit
    handlers."""
    before = [files_in(folder) for folder in folders]

    def check():
        touched = [folder for folder, files in zip(folders, before) if files_in(folder) != files]
        for folder in touched:
            print(f"FAULT: pychess wrote into the user's {folder}", flush=True)
        if touched:
            os._exit(1)

    atexit.register(check)


def files_in(folder):
    """Each file under `folder` with its size and time of change."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            info = os.stat(path)
            found[path] = (info.st_size, info.st_mtime_ns)
    return found


