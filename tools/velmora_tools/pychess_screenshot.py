"""pychess's own window on a private Xvfb display, playing Velmora (in the
standard protocol mode, or in UCI through pychess's UCI engine class with
--protocol uci) against fairymax, photographed while Velmora thinks.

The picture shows whether pychess's engine output panel reads Velmora's
thinking lines. Needs the Debian packages pychess, fairymax, xvfb, x11-apps
(xwd) and imagemagick; exits 77 when one is missing.

    tools/pychess-screenshot --engine build/velmora --out docs/pychess-thinking.png
"""

import argparse
import asyncio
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



def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True, help="Velmora binary")
    parser.add_argument("--opponent", default="fairymax")
    parser.add_argument("--seconds", type=float, default=25,
                        help="how long into the game the picture is taken (default: %(default)s)")
    parser.add_argument("--clock", type=int, default=120, help="seconds per side (default: %(default)s)")
    parser.add_argument("--protocol", choices=("standard", "uci"), default="standard",
                        help="Velmora's -protocol (default: %(default)s)")
    parser.add_argument("--out", required=True, help="PNG file")
    args = parser.parse_args()

    needed, missing = find_all(("pychess", args.opponent, "Xvfb", "xwd", "convert"))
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
    with open(os.path.join(settings, "config"), "w") as config:
        config.write("[General]\ndont_show_externals_at_startup = True\nshow_tip_at_startup = False\n")
    out = os.path.abspath(args.out)
    engine = os.path.abspath(args.engine)
    opponent = needed[args.opponent]

    from pychess.compat import create_task
    from pychess.Main import PyChess
    from pychess.Players.CECPEngine import CECPEngine
    from pychess.Players.UCIEngine import UCIEngine
    from pychess.System.SubProcess import SubProcess
    from pychess.Utils.GameModel import GameModel
    from pychess.Utils.TimeModel import TimeModel
    from pychess.Utils.const import ARTIFICIAL, WHITE, BLACK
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
        model = GameModel(TimeModel(args.clock, 0))
        white = (ARTIFICIAL, engine_player, [{"command": engine, "args": ["-protocol", args.protocol],
                                              "class": UCIEngine if args.protocol == "uci" else CECPEngine,
                                              "color": WHITE, "folder": engine_dir, "name": "Velmora"}], "Velmora")
        black = (ARTIFICIAL, engine_player, [{"command": opponent, "args": [], "color": BLACK,
                                              "folder": folder, "name": "Fairy-Max"}], "Fairy-Max")
        perspective = perspective_manager.get_perspective("games")
        try:
            await perspective.generalStart(model, white, black)
        except Exception as error:  # noqa: BLE001 - shown, then the picture of what is there
            print("could not start the game: %r" % error, flush=True)
        await asyncio.sleep(args.seconds)
        try:
            display.screenshot(out)
        except (OSError, subprocess.SubprocessError) as error:
            print("no screenshot: %r" % error, flush=True)
            leave(1)
        print("screenshot: " + out, flush=True)
        leave(0)

    def leave(status: int) -> NoReturn:
        """Ends pychess's main loop and the program at once, and the display."""
        display.close()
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
