"""Command line of tools/tt-study: checks the request, runs the matrix and
writes the outputs."""

import argparse
import os
import shlex
import signal
import sys

from . import report
from .files import write_atomically
from .runs import Run, RunError, execute_all
from .settings import (MAX_BITS, MAX_DEPTH, NO_TABLE, SCHEMES, Setting,
                       SettingsError, build_matrix, check_games, check_memory,
                       first_move)

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_ENGINE = os.path.join(REPOSITORY, "build", "velmora")
DEFAULT_RANDOM_TAB = os.path.join(REPOSITORY, "tests", "fixtures", "random.tab")
RANDOM_TAB_BYTES = 14800
EXIT_BAD_SETTINGS = 2
EXIT_RUN_FAILED = 1


def available_cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def make_parser():
    parser = argparse.ArgumentParser(
        prog="tt-study",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=(
            "Compare transposition-table settings over real games. For every game and\n"
            "every combination of the settings below, the engine's test mode replays the\n"
            "game from --from, searches each position of --color and prints its node and\n"
            "table statistics; the runs go in parallel, each in its own directory with a\n"
            "copy of the game (under games/) and of a fixed random.tab. Comma lists give\n"
            "the values to combine; every combination is one setting."),
        epilog=(
            "outputs in --out:\n"
            "  results.csv  one row per searched move and setting\n"
            "  summary.md   totals per setting (also printed) and per table size\n"
            "  nodes.svg    total nodes against table size, a line per scheme and level\n\n"
            "Progress goes to stderr. Exit status 0 on success, 2 for refused settings,\n"
            "1 when an engine run failed (no output file is then written).\n\n"
            "example:\n"
            "  tools/tt-study --games games/opera.gam games/immortal.gam --depth 4 \\\n"
            "      --color white --bits 10,14 --out study"))
    parser.add_argument("--games", nargs="+", required=True, metavar="FILE",
                        help="game files in the engine's format (see games/)")
    parser.add_argument("--schemes", default=",".join(SCHEMES), metavar="LIST",
                        help="replacement schemes, from " + ", ".join(SCHEMES)
                        + " (default: all)")
    parser.add_argument("--levels", default="1,2", metavar="LIST",
                        help="table organisations, 1 and/or 2 levels (default: 1,2)")
    parser.add_argument("--bits", default="10,14,18", metavar="LIST",
                        help="table sizes as 2^bits entries (-ttBits); at least 7 for one "
                        f"level, 8 for two, at most {MAX_BITS} (default: 10,14,18)")
    parser.add_argument("--depth", metavar="LIST", help=f"search depths in plies, 1..{MAX_DEPTH}")
    parser.add_argument("--nodes", metavar="LIST", help="node limits per search (without --depth the "
                        "engine deepens to 30 plies until the limit)")
    parser.add_argument("--from", dest="start", type=int, default=1, metavar="MOVE",
                        help="first move number to search, as the engine counts the "
                        "game's moves: from 1 at the start of the file, also after a "
                        "set-up section (default: 1; in a game that starts with Black "
                        "to move, White's moves begin at 2)")
    parser.add_argument("--color", default="white",
                        help="colour whose moves are searched: white or black "
                        "(default: white)")
    parser.add_argument("--tt-value", default="1", metavar="0,1",
                        help="use stored values for cut-offs and bounds, 0 and/or 1 (default: 1)")
    parser.add_argument("--tt-move", default="1", metavar="0,1",
                        help="try stored moves first, 0 and/or 1 (default: 1)")
    parser.add_argument("--refs", default="1", metavar="0,1",
                        help="try the previous iteration's refutation line first, "
                        "0 and/or 1 (default: 1)")
    parser.add_argument("--time-stamp", default="1", metavar="0,1",
                        help="replace entries older than the keep-ply age when met "
                        "(otherwise they are aged out at each search start), "
                        "0 and/or 1 (default: 1)")
    parser.add_argument("--flag", default="1", metavar="0,1",
                        help="exact entries displace bounds in one-level tables, "
                        "0 and/or 1 (default: 1)")
    parser.add_argument("--keep-ply", metavar="LIST", help="age in plies after which entries count as "
                        "old (-keepPly; default: the engine's own, 180)")
    parser.add_argument("--baseline", action="store_true",
                        help="also run every game without a table, for reference")
    parser.add_argument("--out", required=True, metavar="DIR",
                        help="directory for the outputs (created when missing)")
    parser.add_argument("--jobs", type=int, default=available_cores(),
                        help="engine runs at once (default: the number of cores, "
                        f"here {available_cores()})")
    parser.add_argument("--engine", default=DEFAULT_ENGINE,
                        help="the velmora binary (default: build/velmora of this checkout)")
    parser.add_argument("--random-tab", default=DEFAULT_RANDOM_TAB,
                        help="Zobrist key file copied into every run "
                        "(default: tests/fixtures/random.tab, for reproducible results)")
    parser.add_argument("--timeout", type=float, default=3600,
                        help="seconds one engine run may take (default: 3600)")
    return parser


def check_request(args):
    """Everything that can be refused before the first run."""
    if args.color not in ("white", "black"):
        raise SettingsError(f"--color: 'white' or 'black', not '{args.color}'")
    if args.start < 1:
        raise SettingsError(f"--from: move numbers start at 1, not {args.start}")
    if args.jobs < 1:
        raise SettingsError(f"--jobs: at least 1, not {args.jobs}")
    if args.timeout <= 0:
        raise SettingsError("--timeout: must be positive")
    games = check_games(args.games)
    matrix = build_matrix(args)
    check_memory(matrix, min(args.jobs, len(matrix) * len(games)))
    if not (os.path.isfile(args.engine) and os.access(args.engine, os.X_OK)):
        raise SettingsError(f"--engine: no executable engine at {args.engine} "
                            "(build it, or name it with --engine)")
    if not os.path.isfile(args.random_tab):
        raise SettingsError(f"--random-tab: no such file: {args.random_tab}")
    if os.path.getsize(args.random_tab) != RANDOM_TAB_BYTES:
        raise SettingsError(f"--random-tab: {args.random_tab} is not a key file "
                            f"of {RANDOM_TAB_BYTES} bytes")
    if os.path.exists(args.out) and not os.path.isdir(args.out):
        raise SettingsError(f"--out: {args.out} exists and is not a directory")
    return games, matrix


def preflight(args, games):
    """One quick run per game (depth 1, no table) proves that the engine
    loads every move of it and can start at --from, before the matrix
    spends its time."""
    quick = Setting(NO_TABLE, None, None, 1, None, None, None, 0, None, None, None)
    runs = [Run(name, path, quick, first_move(path, args.color, args.start), args.color)
            for name, path in games.items()]
    execute_all(os.path.abspath(args.engine), os.path.abspath(args.random_tab), runs,
                min(args.jobs, len(runs)), args.timeout, progress=None)


def description(parser, args, matrix):
    """The summary's opening: what was searched, the settings that are the
    same in every run, and the command that repeats the study."""
    fixed = []
    for name in ("depth", "node_limit", "tt_value", "tt_move", "refs", "time_stamp",
                 "flag", "keep_ply"):
        # Table switches count only where there is a table.
        values = {getattr(s, name) for s in matrix
                  if s.table_on or name in ("depth", "node_limit", "refs")}
        if len(values) == 1 and None not in values:
            fixed.append(f"{name.replace('_', ' ')} {values.pop()}")
    command = ["tools/tt-study", "--games", *args.games]
    for option in ("schemes", "levels", "bits", "depth", "nodes", "start", "color",
                   "tt_value", "tt_move", "refs", "time_stamp", "flag", "keep_ply"):
        value = getattr(args, option)
        if value is not None and value != parser.get_default(option):
            flag = "--from" if option == "start" else "--" + option.replace("_", "-")
            command += [flag, str(value)]
    if args.baseline:
        command.append("--baseline")
    command += ["--out", args.out]
    return (f"Moves of {args.color} searched from move {args.start} to the end of each "
            f"game (or until the engine's endgame stop); {', '.join(fixed)}. "
            f"Command: `{shlex.join(command)}`")


def main(argv=None):
    parser = make_parser()
    args = parser.parse_args(argv)
    try:
        games, matrix = check_request(args)
    except SettingsError as error:
        parser.exit(EXIT_BAD_SETTINGS, f"tt-study: {error}\n")
    engine = os.path.abspath(args.engine)
    random_tab = os.path.abspath(args.random_tab)
    runs = [Run(name, path, setting, first_move(path, args.color, args.start), args.color)
            for setting in matrix for name, path in games.items()]
    jobs = min(args.jobs, len(runs))
    # A terminated study ends like an interrupted one: engines stopped,
    # their directories removed, no output written.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        preflight(args, games)
        sys.stderr.write(f"tt-study: {len(runs)} runs ({len(matrix)} settings x "
                         f"{len(games)} games) with {jobs} at once\n")
        shown = report.varying_fields(matrix)
        results = execute_all(engine, random_tab, runs, jobs, args.timeout,
                              label=lambda setting: setting.label(shown))
    except RunError as error:
        sys.stderr.write(f"tt-study: run failed: {error}\n")
        return EXIT_RUN_FAILED
    except KeyboardInterrupt:
        sys.stderr.write("tt-study: interrupted; no output written\n")
        return EXIT_RUN_FAILED

    os.makedirs(args.out, exist_ok=True)
    summary = report.summary_markdown(results, description(parser, args, matrix))
    write_atomically(os.path.join(args.out, "results.csv"),
                            report.results_csv(results, args.color))
    write_atomically(os.path.join(args.out, "summary.md"), summary)
    limits = [f"{name} {values.pop()}" for name, values in
              (("depth", {s.depth for s in matrix}), ("node limit", {s.node_limit for s in matrix}))
              if len(values) == 1 and None not in values]
    title = (f"Nodes searched for {args.color} in {len(games)} "
             f"game{'s' if len(games) > 1 else ''}" + "".join(", " + l for l in limits))
    write_atomically(os.path.join(args.out, "nodes.svg"), report.nodes_svg(results, title))
    sys.stdout.write(summary)
    return 0
