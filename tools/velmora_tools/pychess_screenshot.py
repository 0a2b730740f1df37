"""pychess's own window on a private Xvfb display, playing Velmora (in the
standard protocol mode, or in UCI through pychess's UCI engine class with
--protocol uci) against fairymax, photographed while Velmora thinks.

The picture shows whether pychess's engine output panel reads Velmora's
thinking lines. With --analyser hint, spy or both there is no game against
fairymax: Velmora is pychess's hint analyser, its spy analyser or both,
chosen in pychess's own settings, of a position set up for two people
(--fen), and the picture shows pychess's Hints panel and the analysers'
arrows. Needs the Debian packages pychess,
fairymax, xvfb, x11-apps (xwd) and imagemagick; exits 77 when one is missing.

    tools/pychess-screenshot --engine build/velmora --out docs/pychess-thinking.png
    tools/pychess-screenshot --engine build/velmora --analyser both --out docs/pychess-analysis.png
"""

import argparse
import asyncio
import hashlib
import io
import json
import os
import runpy
import shutil
import subprocess
import sys
import tempfile
import threading
from typing import Any, NoReturn

from . import checkout
from .gui import Display, SKIP, find_all, private_env

# Black to move after 1.e4 e5 2.Nf3 Nc6 3.Bc4 Nf6 4.Ng5: the hint is a
# defence, the spy White's threat on f7.
THREATENED_F7 = "r1bqkb1r/pppp1ppp/2n2n2/4p1N1/2B1P3/8/PPPP1PPP/RNBQK2R b KQkq - 5 4"
# pychess checks its engines at start-up; an analyser must have said
# feature analyze=1 by then.
DISCOVERY_LIMIT = 60


def analyser_settings(engine: str, protocol: str, engine_dir: str,
                      mode: str) -> tuple[str, list[dict[str, Any]]]:
    """pychess's settings ([General] lines) and engine list (engines.json)
    that make Velmora its hint or spy analyser: pychess picks its analysers
    by the md5 of the engine's binary, and draws the analyser's arrow on the
    board in hint_mode or spy_mode."""
    with open(engine, "rb") as binary:
        md5 = hashlib.md5(binary.read()).hexdigest()
    hint, spy = mode in ("hint", "both"), mode in ("spy", "both")
    settings = (f"analyzer_check = {hint}\ninv_analyzer_check = {spy}\n"
                f"ana_combobox = {md5}\ninv_ana_combobox = {md5}\n"
                f"hint_mode = {hint}\nspy_mode = {spy}\n")
    engines = [{"name": "Velmora", "protocol": "uci" if protocol == "uci" else "xboard",
                "command": engine, "args": ["-protocol", protocol], "workingDirectory": engine_dir,
                "country": "unknown", "comment": "", "level": 20, "recheck": True}]
    return settings, engines


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True, help="Velmora binary")
    parser.add_argument("--opponent", default="fairymax")
    parser.add_argument("--seconds", type=float, default=25,
                        help="how long into the game the picture is taken (default: %(default)s)")
    parser.add_argument("--clock", type=int, default=120, help="seconds per side (default: %(default)s)")
    parser.add_argument("--protocol", choices=("standard", "uci"), default="standard",
                        help="Velmora's -protocol (default: %(default)s)")
    parser.add_argument("--analyser", choices=("hint", "spy", "both"),
                        help="no game: Velmora as pychess's hint or spy analyser (or both) of --fen")
    parser.add_argument("--fen", default=THREATENED_F7,
                        help="the position analysed with --analyser (default: %(default)s)")
    parser.add_argument("--out", required=True, help="PNG file")
    args = parser.parse_args()

    needed, missing = find_all(("pychess", "Xvfb", "xwd", "convert")
                               + (() if args.analyser else (args.opponent,)))
    if missing:
        print("not installed: " + ", ".join(missing))
        return SKIP

    folder = tempfile.mkdtemp(prefix="velmora-pychess-")
    engine_dir = os.path.join(folder, "velmora")
    os.makedirs(engine_dir)
    random_tab = checkout.RANDOM_TAB
    if os.path.exists(random_tab):
        shutil.copy(random_tab, engine_dir)

    display = Display(os.path.join(folder, "xvfb.log"))
    # pychess keeps its settings, logs and caches in the XDG folders or under HOME.
    os.environ.update(private_env(folder, display))
    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "pychess")
    os.makedirs(settings)
    out = os.path.abspath(args.out)
    engine = os.path.abspath(args.engine)
    with open(os.path.join(settings, "config"), "w") as config:
        config.write("[General]\ndont_show_externals_at_startup = True\nshow_tip_at_startup = False\n")
        if args.analyser:
            analysing, engines = analyser_settings(engine, args.protocol, engine_dir, args.analyser)
            config.write(analysing)
            with open(os.path.join(settings, "engines.json"), "w") as engine_list:
                json.dump(engines, engine_list)

    from pychess.compat import create_task
    from pychess.Main import PyChess
    from pychess.Players.CECPEngine import CECPEngine
    from pychess.Players.Human import Human
    from pychess.Players.UCIEngine import UCIEngine
    from pychess.Players.engineNest import discoverer
    from pychess.Savers import fen as fen_loader
    from pychess.System.SubProcess import SubProcess
    from pychess.Utils.GameModel import GameModel
    from pychess.Utils.TimeModel import TimeModel
    from pychess.Utils.const import ARTIFICIAL, LOCAL, WHITE, BLACK
    from pychess.widgets import mainwindow
    from pychess.perspectives import perspective_manager

    # generalStart reads the first argument of an engine player as pychess's
    # engine record (for its rating): a dict here too.
    async def engine_player(setup: dict[str, Any]) -> Any:
        process = SubProcess(setup["command"], args=setup["args"], cwd=setup["folder"])
        await process.start()
        player = setup.get("class", CECPEngine)(process, setup["color"], 2, "")
        player.setName(setup["name"])
        player.connect("readyForOptions",
                       lambda p: (p.setOptionStrength(20, True), p.setOptionTime(args.clock, 0, 0)))
        player.prestart()
        return player

    async def play_and_photograph() -> None:
        await asyncio.sleep(3)  # the window and its panels are up
        print("display " + display.name, flush=True)
        try:
            if args.analyser:
                await start_analysed_position()
            else:
                await start_game()
        except Exception as error:  # noqa: BLE001 - shown, then the picture of what is there
            print("could not start the game: %r" % error, flush=True)
        await asyncio.sleep(args.seconds)
        try:
            display.screenshot(out)
        except (OSError, subprocess.SubprocessError) as error:
            print("no screenshot: %r; see %s" % (error, folder), flush=True)
            leave(1)
        print("screenshot: " + out, flush=True)
        leave(0)

    async def start_game() -> None:
        model = GameModel(TimeModel(args.clock, 0))
        white = (ARTIFICIAL, engine_player, [{"command": engine, "args": ["-protocol", args.protocol],
                                              "class": UCIEngine if args.protocol == "uci" else CECPEngine,
                                              "color": WHITE, "folder": engine_dir, "name": "Velmora"}], "Velmora")
        black = (ARTIFICIAL, engine_player, [{"command": needed[args.opponent], "args": [], "color": BLACK,
                                              "folder": folder, "name": "Fairy-Max"}], "Fairy-Max")
        await perspective_manager.get_perspective("games").generalStart(model, white, black)

    async def start_analysed_position() -> None:
        """Two people's game from --fen: pychess starts its analysers only
        in games with a person in them."""
        waited = 0.0
        while not discoverer.is_analyzer(discoverer.getEngineByName("Velmora") or {}):
            if waited > DISCOVERY_LIMIT:
                raise RuntimeError(f"pychess had not found Velmora an analyser after {DISCOVERY_LIMIT} s")
            await asyncio.sleep(0.5)
            waited += 0.5
        white = (LOCAL, Human, (WHITE, "White"), "White")
        black = (LOCAL, Human, (BLACK, "Black"), "Black")
        perspective = perspective_manager.get_perspective("games")
        await perspective.generalStart(GameModel(TimeModel(0, 0)), white, black,
                                       (io.StringIO(args.fen), fen_loader, 0, -1))
        # The Hints panel shares its place with the Engines panel, which is
        # in front and empty in a game without engine players.
        place = perspective.docks["bookPanel"][1]
        while place is not None and not hasattr(place, "setCurrentPanel"):
            place = place.get_parent()
        if place is not None:
            place.setCurrentPanel("bookPanel")
        # The whole screen, so that the analysis lines are not cut short.
        window = mainwindow()
        window.move(0, 0)
        window.resize(display.WIDTH, display.HEIGHT)

    def leave(status: int) -> NoReturn:
        """Ends pychess's main loop and the program at once, and the display;
        the private folder goes with a picture taken and stays, to be looked
        at, without one."""
        display.close()
        if status == 0:
            shutil.rmtree(folder, ignore_errors=True)
        os._exit(status)

    # The picture is due after args.seconds; a pychess that never gets there
    # is given up two minutes later.
    watchdog = threading.Timer(args.seconds + 120, lambda: (print("pychess never took the picture; see "
                                                                  + folder, flush=True), leave(1)))
    watchdog.daemon = True
    watchdog.start()

    # The application's activation is a GObject virtual method, out of
    # reach once the class exists; its constructor is not, and gets the loop.
    construct = PyChess.__init__

    def start_with_game(self: Any, *arguments: Any) -> None:
        construct(self, *arguments)
        arguments[5].call_later(2, lambda: create_task(play_and_photograph()))

    PyChess.__init__ = start_with_game
    sys.argv = ["pychess", "--no-version-check"]
    try:
        runpy.run_path(needed["pychess"], run_name="__main__")
    finally:
        display.close()
    return 1


if __name__ == "__main__":
    sys.exit(main())
