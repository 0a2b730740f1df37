"""Castling between gnome-chess and Velmora (standard protocol mode), under
a private Xvfb display, with a screenshot of each game.

gnome-chess reads its engines from /etc/gnome-chess/engines.conf only, so
the script shows it a Velmora entry through a private mount namespace
(needs root and unshare) instead of touching the system's file. Each game is
loaded as moves from the initial position (gnome-chess gives an engine no
set-up position) and stops where Velmora, to move, mates by castling: long
as White and as Black in the first two games, whose loaded moves hold the
other side's short castling, which gnome-chess sends to Velmora on the way;
short as White and as Black in the last two. A game passes when Velmora's
castling comes back as gnome-chess's own move, without "Engine desync" or
"confused".

    tools/gnome-chess-castling --engine build/velmora --out /tmp/castling

Needs the Debian packages gnome-chess, xvfb, x11-apps and imagemagick;
exits 77 when one is missing or the script is not root.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from typing import Any

from . import checkout
from .gui import Display, SKIP, find_all, private_env, stop

SYSTEM_ENGINES = "/etc/gnome-chess/engines.conf"

# Lasker - Thomas, London 1912, to the move before its final mate; then the
# same game with the colours reversed, after a waiting first move.
GAMES: list[dict[str, Any]] = [
    {"engine": "White", "castles": "e1c1", "sends": "e8g8",
     "moves": "1. d4 e6 2. Nf3 f5 3. Nc3 Nf6 4. Bg5 Be7 5. Bxf6 Bxf6 6. e4 fxe4 7. Nxe4 b6 8. Ne5 O-O "
              "9. Bd3 Bb7 10. Qh5 Qe7 11. Qxh7+ Kxh7 12. Nxf6+ Kh6 13. Neg4+ Kg5 14. h4+ Kf4 15. g3+ Kf3 "
              "16. Be2+ Kg2 17. Rh2+ Kg1"},
    {"engine": "Black", "castles": "e8c8", "sends": "e1g1",
     "moves": "1. a3 d5 2. e3 Nf6 3. f4 Nc6 4. Nf3 Bg4 5. Be2 Bxf3 6. Bxf3 e5 7. fxe5 Nxe5 8. b3 Ne4 "
              "9. O-O Bd6 10. Bb2 Qh4 11. Qe2 Qxh2+ 12. Kxh2 Nxf3+ 13. Kh3 Neg5+ 14. Kg4 h5+ 15. Kf5 g6+ "
              "16. Kf6 Be7+ 17. Kg7 Rh7+ 18. Kg8"},
    # The king walks to f3 behind the pawns that took White's f- and g-pawns
    # and the queen; O-O is the only mate, the rook checking up the open
    # f-file. Then the same with the colours reversed, after a waiting move.
    {"engine": "White", "castles": "e1g1", "sends": None,
     "moves": "1. f4 e5 2. e3 exf4 3. Qh5 g6 4. g4 gxh5 5. Nh3 hxg4 6. a3 Ke7 7. a4 Kf6 8. b3 Kf5 "
              "9. b4 Ke4 10. Bd3+ Kf3"},
    {"engine": "Black", "castles": "e8g8", "sends": None,
     "moves": "1. a3 f5 2. e4 e6 3. exf5 Qh4 4. g3 g5 5. gxh4 Nh6 6. hxg5 a6 7. Ke2 a5 8. Kf3 b6 "
              "9. Kf4 b5 10. Ke5 Bd6+ 11. Kf6"},
]

ENGINES_CONF = """[Velmora]
protocol=cecp
binary={engine}
arg-easy-0=-protocol
arg-easy-1=standard
arg-normal-0=-protocol
arg-normal-1=standard
arg-hard-0=-protocol
arg-hard-1=standard
option-easy-0=sd 2
option-normal-0=sd 4
option-hard-0=sd 6
"""


def write_pgn(path: str, game: dict[str, Any]) -> None:
    colour = game["engine"]
    other = "Black" if colour == "White" else "White"
    with open(path, "w") as pgn:
        pgn.write(f'[Event "Castling"]\n[Site "?"]\n[Date "????.??.??"]\n[Round "?"]\n'
                  f'[{colour} "Velmora"]\n[{other} "You"]\n[Result "*"]\n'
                  f'[X-GNOME-{colour}AI "Velmora"]\n[X-GNOME-{colour}Level "normal"]\n\n'
                  f'{game["moves"]} *\n')


def play(game: dict[str, Any], number: int, args: argparse.Namespace, gnome_chess: str) -> bool:
    folder = os.path.join(args.out, f"game-{number}")
    os.makedirs(folder)
    random_tab = checkout.RANDOM_TAB
    if os.path.exists(random_tab):
        shutil.copy(random_tab, folder)
    conf = os.path.join(folder, "engines.conf")
    with open(conf, "w") as config:
        config.write(ENGINES_CONF.format(engine=os.path.abspath(args.engine)))
    pgn = os.path.join(folder, "game.pgn")
    write_pgn(pgn, game)
    display = Display(os.path.join(folder, "xvfb.log"))
    env = dict(private_env(folder, display), G_MESSAGES_DEBUG="all", GSETTINGS_BACKEND="memory")
    log_path = os.path.join(folder, "gnome-chess.log")
    script = f'mount --bind "$1" {SYSTEM_ENGINES} && exec "$2" "$3"'
    with open(log_path, "w") as log:
        process = subprocess.Popen(["unshare", "--mount", "sh", "-c", script, "sh", conf, gnome_chess, pgn],
                                   cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)
    moved = None
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline and process.poll() is None:
        text = open(log_path, errors="replace").read()
        found = re.search(r"Engine moves (\S+)", text)
        if found:
            moved = found.group(1)
            time.sleep(2)  # gnome-chess shows the move, or its complaint
            break
        time.sleep(0.5)
    wing = "short" if game["castles"][2] == "g" else "long"
    shot = os.path.join(args.out, f"gnome-chess-{game['engine'].lower()}-castles-{wing}.png")
    display.screenshot(shot)
    stop(process, "gnome-chess")
    display.close()

    text = open(log_path, errors="replace").read()
    sent = re.findall(r"Writing line to engine: '([^']*)'", text)
    faults = []
    if moved != game["castles"]:
        faults.append(f"Velmora moved {moved}, not {game['castles']}")
    if game["sends"] and game["sends"] not in sent:
        faults.append(f"gnome-chess never sent the loaded castling {game['sends']}")
    for complaint in ("is illegal", "desync", "confused", "did not move"):
        if complaint in text:
            faults.append(f"gnome-chess: ... {complaint} ...")
    sends = f"gnome-chess sent {game['sends']} on the way" if game["sends"] else "no castling sent"
    print(f"game {number}: Velmora {game['engine']} played {moved}; {sends}; screenshot {shot}")
    for fault in faults:
        print("  FAULT: " + fault)
    return not faults


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True, help="Velmora binary")
    parser.add_argument("--out", required=True, help="folder for logs and screenshots (emptied)")
    parser.add_argument("--seconds", type=float, default=60, help="wait for each move (default: %(default)s)")
    args = parser.parse_args()
    needed, missing = find_all(("gnome-chess", "Xvfb", "xwd", "unshare", "convert"))
    if missing or not os.path.exists(SYSTEM_ENGINES):
        print("not installed: " + ", ".join(missing or [SYSTEM_ENGINES]))
        return SKIP
    if os.geteuid() != 0:
        print("needs root for the private mount of " + SYSTEM_ENGINES)
        return SKIP
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    clean = [play(game, number, args, needed["gnome-chess"]) for number, game in enumerate(GAMES, 1)]
    print("castling in gnome-chess: " + ("clean" if all(clean) else "faults"))
    return 0 if all(clean) else 1


if __name__ == "__main__":
    sys.exit(main())
