"""Plays the study corpus: short matches between Debian's chess engines in
xboard, and the set of positions drawn from those games.

  make-corpus games      play the games, write the PGN and the game files
  make-corpus positions  draw the position set (EPD) from the game files

The games: a seeded schedule of two-game matches (colours swapped, the same
opening and clock in both), every pair of engines in turn, openings from
tools/corpus/openings.pgn loaded with -lgf/-lgi, a cycle of time controls.
Several xboard instances run at once, each on its own Xvfb display, with the
referee settings of tools/match. A match whose games.pgn is complete is not
played again when the same --work folder is given, so an interrupted run
continues where it stopped and a second run replays only the matches in
which an engine failed. The engines think on their own clocks, so two
runs give different games; the schedule (who plays whom, opening, clock) is
the same for the same seed.

Needs the Debian packages xboard, xvfb, polyglot (xboard's adapter for the
UCI engines), pgn-extract and the engines listed in ENGINES. Exits with 77
when one of them is missing.
"""

import argparse
import concurrent.futures
import datetime
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
from typing import Any, Optional

from . import checkout, pgn2game
from .fen import pieces
from .files import write_atomically
from .gui import Display, SEARCH_PATH, SKIP, find_program
from .pgn import RESULTS, closing_comment, game_text, san_moves, split_pgn, split_tags
from .xboard import ENGINE_GONE, REFEREE_OPTIONS, parse_seconds, run_xboard

OPENINGS = os.path.join(checkout.TOOLS, "corpus", "openings.pgn")
GAMES_PER_MATCH = 2
# A time control: base time as xboard's -tc, moves per period, increment.
Control = tuple[str, Optional[int], Optional[int]]
# A match of the schedule: number, engines, opening, clock.
Job = dict[str, Any]
# A game of a PGN file: its tags and movetext.
Game = tuple[dict[str, str], str]
# A position drawn: game order, ply, EPD, game file, material.
Entry = tuple[int, int, str, str, tuple[int, int]]


class Engine:
    def __init__(self, key: str, command: str, uci: bool = False) -> None:
        self.key, self.command, self.uci = key, command, uci

    def program(self) -> Optional[str]:
        return find_program(self.command)


# Engines from Debian's packages; the UCI ones reach xboard through polyglot.
ENGINES = [
    Engine("stockfish", "stockfish", uci=True),
    Engine("toga2", "toga2", uci=True),
    Engine("glaurung", "glaurung", uci=True),
    Engine("fairymax", "fairymax"),
    Engine("hoichess", "hoichess"),
    Engine("phalanx", "phalanx"),
    Engine("sjeng", "sjeng"),
]

# (base time as xboard's -tc, moves per period or None, increment or None):
# short enough that a game takes about a minute, varied enough that the
# engines search to different depths.
TIME_CONTROLS: list[Control] = [
    ("0:20", 40, None),
    ("0:30", None, 0),
    ("0:40", 40, None),
    ("1", 60, None),
    ("0:05", None, 1),
    ("0:10", None, 1),
]


def time_control_text(control: Control) -> str:
    base, moves, increment = control
    text = f"{base} min"
    if moves:
        return f"{text} per {moves} moves"
    return f"{text} + {increment:g} s per move" if increment else f"{text} for the game"


def read_openings(path: str) -> list[tuple[str, list[str]]]:
    text = open(path).read()
    return [(tags.get("Event", "?"), san_moves(movetext))
            for tags, movetext in split_pgn(text)]


def schedule(engines: list[Engine], openings: list[tuple[str, list[str]]],
             controls: list[Control], matches: int, seed: int) -> list[Job]:
    """The seeded list of matches: every pair of engines once before any
    pair again, openings and clocks dealt in shuffled cycles."""
    chooser = random.Random(seed)
    pairs = [(a, b) for i, a in enumerate(engines) for b in engines[i + 1:]]
    plan = []
    pair_cycle: list[tuple[Engine, Engine]] = []
    opening_cycle: list[int] = []
    control_cycle: list[Control] = []
    for number in range(matches):
        if not pair_cycle:
            pair_cycle = pairs[:]
            chooser.shuffle(pair_cycle)
        if not opening_cycle:
            opening_cycle = list(range(len(openings)))
            chooser.shuffle(opening_cycle)
        if not control_cycle:
            control_cycle = controls[:]
            chooser.shuffle(control_cycle)
        first, second = pair_cycle.pop()
        if chooser.random() < 0.5:
            first, second = second, first
        opening = opening_cycle.pop()
        plan.append({"number": number + 1, "first": first, "second": second,
                     "opening": opening + 1, "opening_name": openings[opening][0],
                     "opening_moves": openings[opening][1],
                     "control": control_cycle.pop()})
    return plan


def xboard_command(xboard: str, job: Job, folder: str, adjudicate_moves: int) -> list[str]:
    base, moves, increment = job["control"]
    command = [xboard]
    for flag, engine in (("f", job["first"]), ("s", job["second"])):
        engine_folder = os.path.join(folder, flag + "-" + engine.key)
        os.makedirs(engine_folder, exist_ok=True)
        command += [f"-{flag}cp", engine.command, f"-{flag}d", engine_folder]
        if engine.uci:
            command.append(f"-{flag}UCI")
    command += ["-mg", str(GAMES_PER_MATCH), "-tc", base,
                "-sgf", os.path.join(folder, "games.pgn"),
                "-debug", "-nameOfDebugFile", os.path.join(folder, "debug.log"),
                "-xexit", "-autoCallFlag", "true", "-xpopup", "-matchPause", "1000",
                "-lgf", OPENINGS, "-lgi", str(job["opening"]),
                "-adjudicateDrawMoves", str(adjudicate_moves),
                *REFEREE_OPTIONS]
    command += ["-inc", str(increment)] if increment is not None else ["-mps", str(moves)]
    return command


def finished_games(folder: str) -> list[Game]:
    path = os.path.join(folder, "games.pgn")
    if not os.path.exists(path):
        return []
    return split_pgn(open(path, errors="replace").read())


def fault(tags: dict[str, str], movetext: str, opening_moves: list[str]) -> Optional[str]:
    """Why a game is not a real game of the match: unfinished, not from the
    match's opening, or an engine that died or stopped answering (xboard
    then ends the game against it); None for a real game, a loss on time
    included."""
    if tags.get("Result") not in RESULTS - {"*"}:
        return f"unfinished ({tags.get('Result', 'no result')})"
    moves = san_moves(movetext)
    if moves[:len(opening_moves)] != opening_moves:
        return "does not start with its opening"
    # An engine that never answers loses on time at its first move.
    if len(moves) < len(opening_moves) + 2:
        return f"ended before both engines moved ({closing_comment(movetext)})"
    reason = closing_comment(movetext)
    if ENGINE_GONE.search(reason):
        return f"an engine failed ({reason})"
    return None


def job_text(job: Job) -> str:
    """What a match folder was played for: a folder from another schedule
    is played again, not taken for this one."""
    base, moves, increment = job["control"]
    return (f"{job['first'].command} {job['second'].command} {base} {moves} "
            f"{increment} {job['opening']}\n")


def match_complete(folder: str, job: Job) -> bool:
    games = finished_games(folder)
    label = os.path.join(folder, "match.txt")
    if not os.path.exists(label) or open(label).read() != job_text(job):
        return False
    return len(games) == GAMES_PER_MATCH and not any(
        fault(tags, movetext, job["opening_moves"]) for tags, movetext in games)


def play_match(xboard: str, job: Job, work: str, adjudicate_moves: int) -> float:
    """Plays one match unless its games are already there; returns the
    seconds it took (0 when skipped)."""
    folder = os.path.join(work, f"match-{job['number']:03d}")
    if match_complete(folder, job):
        return 0.0
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "match.txt"), "w") as label:
        label.write(job_text(job))
    command = xboard_command(xboard, job, folder, adjudicate_moves)
    base = parse_seconds(job["control"][0])
    display = Display(os.path.join(folder, "xvfb.log"))
    started = time.monotonic()
    try:
        run_xboard(command, display, folder, 2 * base + 60, None)
    finally:
        display.close()
    # The engines' traffic is only needed while the match runs.
    os.remove(os.path.join(folder, "debug.log"))
    return time.monotonic() - started


def missing_programs(engines: list[Engine]) -> list[str]:
    needed = [("xboard", find_program("xboard")), ("Xvfb", shutil.which("Xvfb")),
              ("pgn-extract", find_program("pgn-extract"))]
    if any(engine.uci for engine in engines):
        needed.append(("polyglot", find_program("polyglot")))
    needed += [(engine.command, engine.program()) for engine in engines]
    return [name for name, path in needed if not path]


def safe_name(text: str) -> str:
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def retag(tags: dict[str, str], movetext: str, job: Job, game_number: int,
          game_file: Optional[str] = None) -> str:
    """The game's PGN with tags that say where it comes from; xboard's Event
    and Site (a host name) are replaced."""
    tags = dict(tags)
    tags["Event"] = f"Velmora corpus, match {job['number']}"
    tags["Site"] = "xboard, Xvfb"
    tags["Round"] = str(game_number)
    tags["Opening"] = job["opening_name"]
    if game_file:
        tags["GameFile"] = game_file
    order = ["Event", "Site", "Date", "Round", "White", "Black", "Result"]
    keys = order + sorted(key for key in tags if key not in order)
    head = "".join(f'[{key} "{tags.get(key, "?")}"]\n' for key in keys)
    return head + "\n" + movetext.strip() + "\n\n"


def game_comment(tags: dict[str, str], job: Job) -> str:
    return (f"{tags.get('White', '?')} - {tags.get('Black', '?')}, "
            f"{tags.get('Date', '?')}, time control {time_control_text(job['control'])} "
            f"(PGN {tags.get('TimeControl', '?')}), opening {job['opening_name']}, "
            f"{tags.get('Result', '*')}, corpus match {job['number']} game "
            f"{tags.get('Round', '?')}")


def collect(plan: list[Job], work: str, out: str, pgn_extract: str) -> tuple[int, list[str]]:
    """Writes corpus.pgn and one game file per finished game; returns the
    number of games kept and a list of problems."""
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".gam"):
            os.remove(os.path.join(out, old))
    pgn_parts: list[str] = []
    problems: list[str] = []
    kept = 0
    scratch = tempfile.mkdtemp(prefix="make-corpus-")
    try:
        for job in plan:
            folder = os.path.join(work, f"match-{job['number']:03d}")
            for index, (tags, movetext) in enumerate(finished_games(folder)):
                label = f"match {job['number']} game {index + 1}"
                problem = fault(tags, movetext, job["opening_moves"])
                if problem:
                    problems.append(f"{label}: {problem}")
                    continue
                text = retag(tags, movetext, job, index + 1)
                single = os.path.join(scratch, "game.pgn")
                with open(single, "w") as handle:
                    handle.write(text)
                try:
                    converted = pgn2game.run_pgn_extract(pgn_extract, single)
                    game_tags, tokens = split_tags(converted)
                    content = pgn2game.game_file_text(
                        game_tags, tokens, game_comment(game_tags, job))
                except pgn2game.ConversionError as error:
                    problems.append(f"{label}: {error}")
                    continue
                kept += 1
                white, black = job["first"], job["second"]
                if index % 2:  # xboard swaps the colours every game
                    white, black = black, white
                name = f"c{kept:03d}-{safe_name(white.key)}-{safe_name(black.key)}.gam"
                write_atomically(os.path.join(out, name), content)
                pgn_parts.append(retag(tags, movetext, job, index + 1, name))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    write_atomically(os.path.join(out, "corpus.pgn"), "".join(pgn_parts))
    return kept, problems


# Positions before this ply are the prepared opening or just after it.
FIRST_PLY = 20
MATERIAL: dict[str, int] = {"p": 100, "n": 300, "b": 300, "r": 500, "q": 900, "k": 3200}
# The engine's test runs stop once either side's material, king included,
# is at or below this sum: the line between middlegame and endgame here.
ENDGAME_MATERIAL = 5000


def material(placement: str) -> tuple[int, int]:
    """White's and Black's material in a FEN placement."""
    sums = {"w": 0, "b": 0}
    for _, piece in pieces(placement):
        sums["w" if piece.isupper() else "b"] += MATERIAL[piece.lower()]
    return sums["w"], sums["b"]


def game_positions(pgn_extract: str, tags: dict[str, str], movetext: str,
                   scratch: str) -> list[tuple[int, str]]:
    """(ply, EPD position) of every position of the game, ply 0 being its
    start; pgn-extract plays the moves."""
    single = os.path.join(scratch, "game.pgn")
    with open(single, "w") as handle:
        handle.write(game_text(tags, movetext))
    result = subprocess.run([pgn_extract, "-s", "-C", "-N", "-V", "-Wepd", single],
                            capture_output=True, text=True, check=True)
    return [(ply, " ".join(line.split()[:4]))
            for ply, line in enumerate(result.stdout.splitlines()) if line.strip()]


def draw_positions(args: argparse.Namespace) -> int:
    """A seeded sample of the corpus positions from ply FIRST_PLY to the one
    before the last, at most --per-game from a game, no position twice, half
    of them endgames where there are enough; written in game and ply order."""
    pgn_extract = find_program("pgn-extract")
    if not pgn_extract:
        print("make-corpus: not installed: pgn-extract")
        return SKIP
    games = split_pgn(open(args.corpus).read())
    pools: dict[str, list[Entry]] = {"middlegame": [], "endgame": []}
    scratch = tempfile.mkdtemp(prefix="make-corpus-")
    try:
        for order, (tags, movetext) in enumerate(games):
            found = game_positions(pgn_extract, tags, movetext, scratch)
            for ply, epd in found[FIRST_PLY:-1]:
                sums = material(epd.split()[0])
                pools[phase_of(sums)].append((order, ply, epd, tags.get("GameFile", "?"), sums))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    chooser = random.Random(args.seed)
    for pool in pools.values():
        chooser.shuffle(pool)
    taken: list[Entry] = []
    seen: set[str] = set()
    per_game: dict[int, int] = {}

    def take(pool: list[Entry], wanted: int) -> None:
        for entry in pool:
            if wanted <= 0:
                return
            order, _, epd, _, _ = entry
            if epd in seen or per_game.get(order, 0) >= args.per_game:
                continue
            seen.add(epd)
            per_game[order] = per_game.get(order, 0) + 1
            taken.append(entry)
            wanted -= 1

    take(pools["endgame"], args.count // 2)
    take(pools["middlegame"], args.count - len(taken))
    take(pools["endgame"], args.count - len(taken))
    taken.sort()
    lines = [f'{epd} id "{name} ply {ply}"; c0 "{phase_of(sums)}"; '
             f'c1 "material {sums[0]} {sums[1]}";\n'
             for _, ply, epd, name, sums in taken]
    header = [f"# {len(lines)} positions drawn by tools/make-corpus positions --seed "
              f"{args.seed} from {os.path.basename(args.corpus)}.\n",
              "# id: the game file and the ply (0 is the game's start) after which "
              "the position stands;\n",
              f"# c0: endgame when either side's material, king included, is at most "
              f"{ENDGAME_MATERIAL}\n",
              "# (pawn 100, knight and bishop 300, rook 500, queen 900, king 3200), "
              "else middlegame;\n",
              "# c1: White's and Black's material.\n"]
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    write_atomically(args.out, "".join(header + lines))
    endgames = sum(1 for entry in taken if phase_of(entry[4]) == "endgame")
    white = sum(1 for entry in taken if entry[2].split()[1] == "w")
    print(f"make-corpus: {len(taken)} positions from {len(per_game)} games in "
          f"{args.out}: {len(taken) - endgames} middlegame, {endgames} endgame; "
          f"{white} with White to move")
    return 0 if len(taken) == args.count else 1


def phase_of(sums: tuple[int, int]) -> str:
    return "endgame" if min(sums) <= ENDGAME_MATERIAL else "middlegame"


def play_games(args: argparse.Namespace) -> int:
    engines = [engine for engine in ENGINES
               if not args.engines or engine.key in args.engines]
    if len(engines) < 2:
        print("make-corpus: at least two engines are needed", file=sys.stderr)
        return 2
    missing = missing_programs(engines)
    xboard, pgn_extract = find_program("xboard"), find_program("pgn-extract")
    if missing or not xboard or not pgn_extract:
        print("make-corpus: not installed: " + ", ".join(missing))
        return SKIP
    openings = read_openings(OPENINGS)
    controls = TIME_CONTROLS
    if args.tc:
        controls = [(args.tc, None, args.inc)]
    matches = (args.games + GAMES_PER_MATCH - 1) // GAMES_PER_MATCH
    plan = schedule(engines, openings, controls, matches, args.seed)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    # xboard and polyglot find the engines in PATH; Debian puts them in
    # /usr/games, which a plain PATH lacks.
    os.environ["PATH"] = SEARCH_PATH
    started = time.monotonic()
    print(f"make-corpus: {matches} matches of {GAMES_PER_MATCH} games, "
          f"{args.jobs} at once, in {work}", flush=True)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(play_match, xboard, job, work, args.adjudicate_moves): job
                   for job in plan}
        for future in concurrent.futures.as_completed(futures):
            job = futures[future]
            seconds = future.result()
            print(f"match {job['number']:3d}: {job['first'].key} - {job['second'].key}, "
                  f"{time_control_text(job['control'])}, {job['opening_name']}: "
                  + (f"{seconds:.0f} s" if seconds else "already played"), flush=True)
    wall = time.monotonic() - started
    kept, problems = collect(plan, work, os.path.abspath(args.out), pgn_extract)
    for problem in problems:
        print(f"make-corpus: left out {problem}")
    print(f"make-corpus: {kept} games in {args.out}, {wall / 60:.1f} min of play "
          f"(finished {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC)")
    return 0 if kept else 1


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Play the study corpus in xboard, or draw its position set.",
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    games = commands.add_parser("games", help="play the games (default: 120)")
    games.add_argument("--games", type=int, default=120,
                       help="games wanted, played in two-game matches (default 120)")
    games.add_argument("--jobs", type=int, default=8,
                       help="xboard instances at once (default 8)")
    games.add_argument("--seed", type=int, default=1,
                       help="seed of the schedule (default 1)")
    games.add_argument("--engines", nargs="+", metavar="KEY",
                       help="only these engines: " + ", ".join(e.key for e in ENGINES))
    games.add_argument("--tc", help="one time control for every game, as xboard's "
                       "-tc (default: the built-in cycle)")
    games.add_argument("--inc", type=int, default=0,
                       help="increment in seconds with --tc (default 0)")
    games.add_argument("--adjudicate-moves", type=int, default=200,
                       help="xboard declares a draw after this many moves (default 200)")
    games.add_argument("--work", default="corpus-work",
                       help="folder for the matches' files (default corpus-work)")
    games.add_argument("--out", default="games/corpus",
                       help="folder for corpus.pgn and the game files (default games/corpus)")
    positions = commands.add_parser("positions", help="draw the position set")
    positions.add_argument("--corpus", default="games/corpus/corpus.pgn",
                           help="the corpus PGN (default games/corpus/corpus.pgn)")
    positions.add_argument("--count", type=int, default=600,
                           help="positions wanted, half of them endgames where "
                           "the games have enough (default 600)")
    positions.add_argument("--per-game", type=int, default=6,
                           help="at most this many from one game (default 6)")
    positions.add_argument("--seed", type=int, default=1, help="seed (default 1)")
    positions.add_argument("--out", default="positions/corpus.epd",
                           help="EPD file to write (default positions/corpus.epd)")
    args = parser.parse_args(argv)
    if args.command == "games":
        return play_games(args)
    return draw_positions(args)


if __name__ == "__main__":
    sys.exit(main())
