"""Velmora as pychess's analyser, through pychess's own engine classes.

pychess's hint mode (an analyser of the position) and spy mode (of the
opponent's threats: the position with the other side to move) start an
engine, send it each position with setboard, post and analyze, and stop each
analysis after a few seconds with exit and an empty board. The engine must
send analysis lines that pychess reads as legal moves of each position, stay
alive through every exit, and leave when pychess ends it. The engine is
started under its second name, velmora-standard, without arguments, as a
user would configure it.

Skipped when pychess is missing.
"""

import asyncio
import os
import shutil

import pytest

import gui_pychess_test as games
from conftest import RANDOM_TAB

# Each analysis line must come this soon after the position was sent.
LINE_LIMIT = 30
START_LIMIT = 30
# pychess ends each analysis after max_analysis_spin seconds (3 by default)
# with exit and an empty board: this long covers one such stop.
PAST_THE_STOP = 4.5
# A mate in one, whose analysis must begin with the mate, and two openings.
POSITIONS = [("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", None),
             ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", None),
             ("k7/8/1K6/8/8/8/8/7R w - - 0 1", "h1h8")]


async def start_analyser(engine_path, mode, folder, transcript):
    """An analyser as pychess's engineNest.initAnalyzerEngine makes one."""
    from pychess.Utils.const import WHITE

    engine = await games.start_engine(engine_path, [], WHITE, folder, "Velmora", transcript,
                                      configure=lambda e: e.setOptionAnalyzing(mode))
    ready = asyncio.Event()
    dead = set()
    engine.start(ready, dead)
    await asyncio.wait_for(ready.wait(), START_LIMIT)
    if dead:
        raise RuntimeError("the engine did not finish its handshake")
    return engine


async def analyse(engine_path, mode, name, folder):
    """The faults of one analyser's run over POSITIONS."""
    from pychess.Utils.Board import Board
    from pychess.Utils.Move import parseAny, toAN
    from pychess.Utils.logic import validate
    from pychess.Utils.const import INVERSE_ANALYZING

    os.makedirs(folder, exist_ok=True)
    shutil.copy(RANDOM_TAB, os.path.join(folder, "random.tab"))
    transcript = []
    faults = []
    engine = await start_analyser(engine_path, mode, folder, transcript)
    lines = []
    engine.connect("analyze", lambda _, found: lines.extend(found))
    process = engine.engine.proc
    for fen, expected in POSITIONS:
        board = Board(setup=fen)
        # Spy mode analyses the other side's moves in the same position.
        analysed = board.switchColor() if mode == INVERSE_ANALYZING else board
        lines.clear()
        engine.setBoard(board)
        waited = 0.0
        while not any(line[1] for line in lines) and waited < LINE_LIMIT and process.returncode is None:
            await asyncio.sleep(0.1)
            waited += 0.1
        found = [line for line in lines if line[1]]
        if not found:
            faults.append(f"{name}: no analysis of {fen} within {LINE_LIMIT} s")
            continue
        first = found[-1][1][0]
        try:
            move = parseAny(analysed, first)
            legal = validate(analysed, move)
        except Exception as error:  # pychess's own parse refused it
            legal, move = False, error
        if not legal:
            faults.append(f"{name}: {first} is no legal move of {fen} ({move})")
        elif expected and mode != INVERSE_ANALYZING and toAN(analysed, move) != expected:
            faults.append(f"{name}: analysis of {fen} begins with {first}, not the mate {expected}")
        await asyncio.sleep(PAST_THE_STOP)
        if process.returncode is not None:
            faults.append(f"{name}: the engine ended (status {process.returncode}) after {fen}")
            break
    sent = [line for direction, line in transcript if direction == "to"]
    heard = [line for direction, line in transcript if direction == "from"]
    if "exit" not in sent:
        faults.append(f"{name}: pychess never stopped an analysis with exit")
    faults += [f"{name}: Velmora answered {line}" for line in heard if games.PROTOCOL_FAULT.match(line)]
    engine.kill(0)
    try:
        await asyncio.wait_for(process.wait(), games.ENGINE_LIMIT)
    except asyncio.TimeoutError:
        process.kill()
        await process.wait()
        faults.append(f"{name}: the engine did not leave within {games.ENGINE_LIMIT} s of quit")
    with open(os.path.join(folder, "transcript.log"), "w") as log:
        log.writelines(f"{direction}: {line}\n" for direction, line in transcript)
    return faults


async def run(engine_path, work):
    from pychess.Utils.const import ANALYZING, INVERSE_ANALYZING

    faults = []
    for mode, name in ((ANALYZING, "hint"), (INVERSE_ANALYZING, "spy")):
        faults += await analyse(engine_path, mode, name, os.path.join(work, name))
    return faults


def test_hint_and_spy_analysers(engine, work):
    try:
        import gi
        gi.require_version("Gtk", "3.0")
        import pychess  # noqa: F401
    except (ImportError, ValueError) as error:
        pytest.skip(f"pychess not usable here ({error}); install the Debian package pychess")
    games.guard_folders([os.path.join(os.environ.get(variable) or os.path.join(os.path.expanduser("~"), default),
                                      "pychess") for variable, default in games.USER_FOLDERS])
    home = os.path.join(work, "home")
    os.environ["HOME"] = home
    os.environ.update((variable, os.path.join(home, default)) for variable, default in games.USER_FOLDERS)
    games.mend_pychess_for_this_python()
    standard = os.path.join(os.path.dirname(engine), "velmora-standard")
    faults = asyncio.run(run(standard, work))
    assert not faults, "\n".join(faults)
