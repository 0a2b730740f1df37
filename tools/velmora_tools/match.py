"""Plays Velmora against another engine in xboard and reports the outcome.

xboard runs on a private Xvfb display and referees: it checks every move,
keeps the clocks and writes the games (PGN) and all engine traffic (debug
log) to the output folder, which is kept. From those two files this script
counts wins, draws and losses, illegal moves, moves the engine refused,
crashes, losses on time and unfinished games, and measures the engine's time
per move.

With --protocol uci Velmora speaks UCI and xboard talks to it through
polyglot, which logs the UCI traffic to polyglot.log in the output folder.

Needs the Debian packages xboard and xvfb, and the opponent (hoichess,
phalanx or fairymax), and polyglot for --protocol uci. Exits with 77 when
one of them is missing; with --strict it exits with 1 when any fault was
seen.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import sys
import tempfile
from typing import Any, Optional

from . import checkout
from .gui import Display, SKIP, find_program
from .pgn import closing_comment, split_pgn
from .xboard import (ENGINE_GONE, FORFEIT, REFEREE_OPTIONS, TIME_LOSS, WRAPPER_NAME,
                     parse_seconds, run_xboard, write_engine_wrapper)


DEBUG_LINE = re.compile(r"^(\d+) ([<>])(first |second): ?(.*)$")
COORD_MOVE = re.compile(r"^(?:usermove )?([a-h][1-8])([a-h][1-8])([qrbn]?)$")
# The engine announces "move e2-e4 " or "move   0-0  "; the GUI sends e2e4.
ENGINE_MOVE = re.compile(r"^move\s+(\S+)")
CLOCK = re.compile(r"^time\s+(\d+)")
# The standard mode's comment before each timed search.
BUDGET = re.compile(r"^# Budget: ([\d.]+) s, at most ([\d.]+) s")


def polyglot_options(polyglot: str, out: str) -> list[str]:
    """xboard's options that start Velmora through polyglot, the adapter from
    xboard's protocol to UCI, with its log in `out`."""
    log = os.path.join(out, "polyglot.log")
    return ["-fUCI", "-adapterCommand",
            f"'{polyglot}' -noini -log true -lf '{log}' -ec \"%fcp\" -ed \"%fd\""]


def xboard_command(args: argparse.Namespace, xboard: str, wrapper: str, opponent: str,
                   out: str, polyglot: Optional[str] = None) -> list[str]:
    command = [xboard,
               "-fcp", wrapper, "-fd", os.path.join(out, "velmora"),
               "-scp", opponent, "-sd", os.path.join(out, "opponent"),
               "-mg", str(args.games), "-tc", args.tc,
               "-sgf", os.path.join(out, "games.pgn"),
               "-debug", "-nameOfDebugFile", os.path.join(out, "debug.log"),
               "-xexit", "-autoCallFlag", "true", "-xpopup", "-matchPause", "1000",
               "-adjudicateDrawMoves", str(args.adjudicate_moves), *REFEREE_OPTIONS]
    if args.inc is not None:
        command += ["-inc", str(args.inc)]
    else:
        command += ["-mps", str(args.mps)]
    if args.opening:
        command += ["-lgf", os.path.abspath(args.opening),
                    "-lgi", str(args.opening_index)]
    if polyglot:
        command += polyglot_options(polyglot, out)
    return command


def split_debug_log(text: str) -> list[dict[str, Any]]:
    """The debug log's lines per game. A game's part begins where xboard
    starts Velmora for it (a new process every game in the default
    protocol), or, for an engine kept from game to game, after the previous
    game's end; so it holds the moves of a loaded opening, which xboard sends
    before its "New game" line."""
    lines = text.splitlines()
    starts: list[int] = []
    games: list[dict[str, Any]] = []
    part_start = 0
    for index, line in enumerate(lines):
        if line.startswith("StartChildProcess") and WRAPPER_NAME in line:
            part_start = index
        elif line.startswith("GameEnds(") and games and ", (null)," not in line:
            part_start = index + 1
        found = re.match(r"^New game \((\d+)\): .* \(([wb])\)$", line)
        if found:
            starts.append(part_start)
            games.append({"first_is_white": found.group(2) == "w"})
    for number, game in enumerate(games):
        end = starts[number + 1] if number + 1 < len(starts) else len(lines)
        game["lines"] = lines[starts[number]:end]
    return games


class BoardTracker:
    """Follows coordinate moves on a plain 8x8 board, enough to tell
    castling, promotion and en passant apart; the GUI checked legality."""

    def __init__(self) -> None:
        back = "RNBQKBNR"
        self.squares: dict[str, str] = {}
        for index, file in enumerate("abcdefgh"):
            self.squares[file + "1"] = back[index]
            self.squares[file + "2"] = "P"
            self.squares[file + "7"] = "p"
            self.squares[file + "8"] = back[index].lower()

    def play(self, move: str) -> str:
        """Plays a move such as e2e4 or e7e8q; returns its kind."""
        source, target, promotion = move[:2], move[2:4], move[4:]
        piece = self.squares.pop(source, None)
        if piece is None:
            return "unknown"
        kind = "normal"
        if piece in "Kk" and abs(ord(source[0]) - ord(target[0])) == 2:
            rank = source[1]
            rook_from, rook_to = ("h", "f") if target[0] == "g" else ("a", "d")
            self.squares[rook_to + rank] = self.squares.pop(rook_from + rank, "R")
            kind = "castle"
        elif piece in "Pp" and source[0] != target[0] and target not in self.squares:
            self.squares.pop(target[0] + source[1], None)
            kind = "en passant"
        if promotion:
            piece = promotion.upper() if piece.isupper() else promotion
            kind = "promotion"
        self.squares[target] = piece
        return kind


def analyse_game(log_game: dict[str, Any], velmora_side: str) -> dict[str, Any]:
    """Facts about one game from its part of the debug log."""
    facts: dict[str, Any] = {"think_times": [], "refused": [], "unknown": [], "moves": [],
                             "engine_gone": False, "budgets": [], "clock_left": None}
    last_sent = None
    clock: Optional[float] = None
    budget: Optional[tuple[float, ...]] = None
    for line in log_game["lines"]:
        if ENGINE_GONE.search(line) and velmora_side in line:
            facts["engine_gone"] = True
        found = DEBUG_LINE.match(line)
        if not found:
            continue
        stamp, direction, side, message = found.groups()
        side = side.strip()
        stamp = int(stamp)
        if side == velmora_side and direction == ">":
            last_sent = stamp
            told = CLOCK.match(message)
            if told:
                clock = int(told.group(1)) / 100.0
        elif side == velmora_side:
            # The default protocol's refusals, and the standard mode's.
            if message.startswith(("ERROR: illegal move", "ERROR: move required",
                                   "Illegal move:")):
                facts["refused"].append(message)
            elif message.startswith("Error (unknown command)"):
                facts["unknown"].append(message)
            elif (told_budget := BUDGET.match(message)):
                budget = tuple(float(value) for value in told_budget.groups())
            elif ENGINE_MOVE.match(message) and last_sent is not None:
                think = (stamp - last_sent) / 1000.0
                facts["think_times"].append(think)
                if budget:
                    facts["budgets"].append((think, *budget))
                    budget = None
                if clock is not None:
                    facts["clock_left"] = clock - think
        # The opponent hears every move of Velmora and sends its own, always
        # in coordinates, so its side of the traffic is the game's move list.
        elif direction == ">":
            move = COORD_MOVE.match(message)
            if move:
                facts["moves"].append("".join(move.groups()))
        else:
            announced = ENGINE_MOVE.match(message)
            if announced and COORD_MOVE.match(announced.group(1)):
                facts["moves"].append(announced.group(1))
    return facts


def special_moves(moves: list[str], velmora_white: bool) -> dict[str, dict[str, int]]:
    """Counts castling, promotion and en passant per player. Every game
    starts from the initial position, so the mover follows from the ply."""
    counts = {player: {"castle": 0, "promotion": 0, "en passant": 0}
              for player in ("velmora", "opponent")}
    board = BoardTracker()
    for index, move in enumerate(moves):
        kind = board.play(move)
        player = "velmora" if (index % 2 == 0) == velmora_white else "opponent"
        if kind in counts[player]:
            counts[player][kind] += 1
    return counts


def analyse(out: str, games_wanted: int, hung: bool) -> dict[str, Any]:
    """Reads games.pgn, debug.log and the exit statuses; returns the summary."""
    def read(name: str) -> str:
        path = os.path.join(out, name)
        return open(path, errors="replace").read() if os.path.exists(path) else ""

    pgn_games = split_pgn(read("games.pgn"))
    log_games = split_debug_log(read("debug.log"))
    statuses = [int(line) for line in read("velmora/exit-status.log").split()]
    summary: dict[str, Any] = {
        "games": [], "wins": 0, "draws": 0, "losses": 0, "illegal_moves": 0,
        "refused_moves": 0, "crashes": 0, "time_losses": 0, "unfinished": 0,
        "unknown_commands": [], "think_times": [], "exit_statuses": statuses, "hung": hung}
    gone_games = 0
    for number in range(games_wanted):
        log_game = log_games[number] if number < len(log_games) else None
        tags, movetext = pgn_games[number] if number < len(pgn_games) else ({}, "")
        velmora_white = log_game["first_is_white"] if log_game else number % 2 == 0
        result = tags.get("Result", "*")
        reason = closing_comment(movetext)
        facts = analyse_game(log_game, "first") if log_game else \
            analyse_game({"lines": []}, "first")
        game = {"number": number + 1,
                "velmora": "white" if velmora_white else "black",
                "opponent": tags.get("Black" if velmora_white else "White", "?"),
                "result": result, "reason": reason,
                "plies": len(facts["moves"]),
                "think_times": facts["think_times"],
                "budgets": facts["budgets"],
                "clock_left": facts["clock_left"],
                "refused": facts["refused"],
                "specials": special_moves(facts["moves"], velmora_white)}
        lost = result == ("0-1" if velmora_white else "1-0")
        if result == "*" or not log_game:
            summary["unfinished"] += 1
        elif result == "1/2-1/2":
            summary["draws"] += 1
        elif lost:
            summary["losses"] += 1
        else:
            summary["wins"] += 1
        if lost and FORFEIT.search(reason):
            summary["illegal_moves"] += 1
        if lost and TIME_LOSS.search(reason):
            summary["time_losses"] += 1
        if facts["engine_gone"] or (lost and ENGINE_GONE.search(reason)):
            gone_games += 1
        summary["refused_moves"] += len(facts["refused"])
        summary["unknown_commands"] += facts["unknown"]
        summary["think_times"] += facts["think_times"]
        summary["games"].append(game)
    # A crash shows as a game the engine left, as a bad exit status, or both.
    summary["crashes"] = max(gone_games, sum(1 for status in statuses if status != 0))
    return summary


def faults(summary: dict[str, Any]) -> list[str]:
    """Names of the faults that make a strict run fail."""
    found = [name for name in ("illegal_moves", "refused_moves", "crashes",
                               "time_losses", "unfinished") if summary[name]]
    return found + (["hung"] if summary["hung"] else [])


def print_report(summary: dict[str, Any], out: str) -> None:
    for game in summary["games"]:
        times = game["think_times"]
        timing = (f", {statistics.mean(times):.2f} s/move (max {max(times):.2f})"
                  if times else "")
        specials = game["specials"]["velmora"]
        extras = ", ".join(f"{count} {kind}" for kind, count in specials.items()
                           if count)
        print(f"Game {game['number']:2d}: Velmora {game['velmora']:5s} vs "
              f"{game['opponent']}: {game['result']} {{{game['reason']}}}, "
              f"{game['plies']} plies{timing}" + (f"; Velmora: {extras}" if extras else ""))
        for message in game["refused"]:
            print(f"         Velmora refused: {message}")
    times = summary["think_times"]
    print(f"Velmora: {summary['wins']} wins, {summary['draws']} draws, "
          f"{summary['losses']} losses")
    print(f"Illegal moves: {summary['illegal_moves']}, refused moves: "
          f"{summary['refused_moves']}, crashes: {summary['crashes']}, "
          f"time losses: {summary['time_losses']}, unfinished: "
          f"{summary['unfinished']}" + (", xboard hung" if summary["hung"] else ""))
    if times:
        print(f"Time per move: mean {statistics.mean(times):.2f} s, median "
              f"{statistics.median(times):.2f} s, max {max(times):.2f} s "
              f"over {len(times)} moves")
    clocks = [game["clock_left"] for game in summary["games"] if game["clock_left"] is not None]
    if clocks:
        print(f"Velmora's clock after its last move: least {min(clocks):.2f} s, median "
              f"{statistics.median(clocks):.2f} s, most {max(clocks):.2f} s over {len(clocks)} games")
    budgets = [entry for game in summary["games"] for entry in game["budgets"]]
    if budgets:
        longest = max(budgets)
        over_share = [think / share for think, share, _ in budgets if share > 0]
        print(f"Against the budget: longest move {longest[0]:.2f} s (share {longest[1]:.2f} s, "
              f"limit {longest[2]:.2f} s); at most {max(over_share):.2f} times the share; "
              f"{sum(think > share for think, share, _ in budgets)} of {len(budgets)} moves over "
              f"their share, {sum(think > hard + 0.1 for think, _, hard in budgets)} over their "
              "limit by more than 0.1 s")
    if summary["unknown_commands"]:
        print("Unknown to Velmora: " + ", ".join(sorted(set(summary["unknown_commands"]))))
    print(f"Games and logs kept in {out}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", default="velmora",
                        help="Velmora binary, a bare name is looked up on PATH "
                        "(default: %(default)s)")
    parser.add_argument("--opponent", default="hoichess",
                        help="hoichess, phalanx, fairymax or a path "
                        "(default: %(default)s)")
    parser.add_argument("--games", type=int, default=20,
                        help="number of games, the colours alternating "
                        "(default: %(default)s)")
    parser.add_argument("--tc", default="1", help="minutes[:seconds] per period "
                        "(default: %(default)s)")
    parser.add_argument("--mps", type=int, default=40, help="moves per period (default: %(default)s)")
    parser.add_argument("--inc", type=int, help="seconds added per move "
                        "(replaces --mps)")
    parser.add_argument("--opening", help="PGN file whose game is played "
                        "first in every game")
    parser.add_argument("--opening-index", type=int, default=1,
                        help="which game of the --opening file, 1 the "
                        "first (default: %(default)s)")
    parser.add_argument("--adjudicate-moves", type=int, default=0,
                        help="declare a draw after this many moves "
                        "(default: 0, never)")
    parser.add_argument("--protocol", choices=("winboard", "standard", "uci"), default="winboard",
                        help="Velmora's -protocol: standard for version 2 with "
                        "a clock that budgets every move, uci for UCI through "
                        "polyglot (default: %(default)s)")
    parser.add_argument("--random-tab", help="random.tab copied to the "
                        "engine's folder (default: the test fixture)")
    parser.add_argument("--out", help="folder for games and logs")
    parser.add_argument("--json", help="also write the summary here")
    parser.add_argument("--screenshot", nargs=2, metavar=("SECONDS", "PNG"),
                        help="take a screenshot this long after the start")
    parser.add_argument("--strict", action="store_true",
                        help="exit with 1 on any fault")
    args = parser.parse_args()

    xboard = find_program("xboard")
    opponent = find_program(args.opponent)
    engine = find_program(args.engine)
    polyglot = find_program("polyglot") if args.protocol == "uci" else None
    needed = [("xboard", xboard), ("Xvfb", shutil.which("Xvfb")), (args.opponent, opponent)]
    if args.protocol == "uci":
        needed.append(("polyglot", polyglot))
    missing = [name for name, path in needed if not path]
    if missing or not xboard or not opponent:
        print("match: not installed: " + ", ".join(missing))
        return SKIP
    if not engine:
        print(f"match: no engine at {args.engine}")
        return 2

    out = os.path.abspath(args.out or tempfile.mkdtemp(prefix="velmora-match-"))
    for folder in ("velmora", "opponent"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    random_tab = args.random_tab or checkout.RANDOM_TAB
    if os.path.exists(random_tab):
        shutil.copy(random_tab, os.path.join(out, "velmora", "random.tab"))
    wrapper = write_engine_wrapper(out, engine, args.protocol)

    command = xboard_command(args, xboard, wrapper, opponent, out, polyglot)
    # A move may take long, but a whole period without a line means a hang.
    idle_limit = 2 * parse_seconds(args.tc) + 60
    screenshot = (float(args.screenshot[0]), os.path.abspath(args.screenshot[1])) \
        if args.screenshot else None
    display = Display(os.path.join(out, "xvfb.log"))
    try:
        hung = run_xboard(command, display, out, idle_limit, screenshot)
    finally:
        display.close()

    summary = analyse(out, args.games, hung)
    print_report(summary, out)
    if args.json:
        with open(args.json, "w") as target:
            json.dump(summary, target, indent=1)
    return 1 if args.strict and faults(summary) else 0


if __name__ == "__main__":
    sys.exit(main())
