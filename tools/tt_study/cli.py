"""Command line of tools/tt-study: checks the request, runs the matrix and
writes the outputs."""

import argparse
import os
import shlex
import signal
import subprocess
import sys
import tempfile

from . import outputs
from .positions import read_positions, write_game_files
from .runs import Run, RunError, execute_all
from .settings import (NO_TABLE, SCHEMES, Setting, SettingsError, add_references,
                       build_matrix, check_games, check_memory, engine_limits, engine_takes,
                       first_move, parse_reference, reference_settings)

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
            "  results.csv  one row per searched move and setting (and key file)\n"
            "  ratios.csv   per game (or position): each setting's nodes over its reference's\n"
            "  summary.md   every setting against its reference with 95 % intervals (also\n"
            "               printed), per table size, and totals per setting\n"
            "  nodes.png, nodes.svg  nodes relative to the reference against table size\n\n"
            "Progress goes to stderr. Exit status 0 on success, 2 for refused settings,\n"
            "1 when an engine run failed (no output file is then written).\n\n"
            "example:\n"
            "  tools/tt-study --games games/opera.gam games/immortal.gam --depth 4 \\\n"
            "      --color white --bits 10,14 --out study"))
    sources = parser.add_mutually_exclusive_group(required=True)
    sources.add_argument("--games", nargs="+", metavar="FILE",
                         help="game files in the engine's format (see games/)")
    sources.add_argument("--positions", metavar="FILE",
                         help="EPD or FEN lines: each position searched alone from an empty "
                         "table, for its side to move (instead of --games)")
    parser.add_argument("--schemes", default=",".join(SCHEMES), metavar="LIST",
                        help="replacement schemes, from " + ", ".join(SCHEMES)
                        + " (default: all)")
    parser.add_argument("--levels", default="1,2", metavar="LIST",
                        help="table organisations, 1 and/or 2 levels (default: 1,2)")
    parser.add_argument("--bits", default="10,14,18", metavar="LIST",
                        help="table sizes as 2^bits entries (-ttBits), within the engine's "
                        "limits (velmora -limits 1) (default: 10,14,18)")
    parser.add_argument("--depth", metavar="LIST", help="search depths in plies")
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
    parser.add_argument("--keep-ply", default="0,default", metavar="LIST",
                        help="age in plies after which entries count as old (-keepPly); "
                        "0 ages them at every search, 'default' keeps the engine's own "
                        "(default: 0,default)")
    parser.add_argument("--baseline", action="store_true",
                        help="also run every game without a table, for reference")
    parser.add_argument("--reference", metavar="REF",
                        help="what every setting is compared with: 'none' (no table), "
                        "SCHEME/LEVELS of the same size, or SCHEME/LEVELS/BITS (default: "
                        "none with --baseline, else deep/2)")
    parser.add_argument("--keys", type=int, default=0, metavar="N",
                        help="repeat the study with N key files made by velmora-randomtab "
                        "from seeds 1..N instead of --random-tab, and report their spread")
    parser.add_argument("--randomtab-tool", metavar="PATH",
                        help="velmora-randomtab for --keys (default: beside --engine or in "
                        "tools/ below its folder, as in a build tree)")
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
    """Everything that can be refused before the first run. Returns the
    units (name -> game file, or the positions), the matrix, the reference
    function, the alike pairs merged and the engine's limits."""
    if args.color not in ("white", "black"):
        raise SettingsError(f"--color: 'white' or 'black', not '{args.color}'")
    if args.start < 1:
        raise SettingsError(f"--from: move numbers start at 1, not {args.start}")
    if args.jobs < 1:
        raise SettingsError(f"--jobs: at least 1, not {args.jobs}")
    if args.timeout <= 0:
        raise SettingsError("--timeout: must be positive")
    if args.keys < 0:
        raise SettingsError(f"--keys: at least 0, not {args.keys}")
    if not (os.path.isfile(args.engine) and os.access(args.engine, os.X_OK)):
        raise SettingsError(f"--engine: no executable engine at {args.engine} "
                            "(build it, or name it with --engine)")
    limits = engine_limits(args.engine)
    units = read_positions(args.positions) if args.positions else check_games(args.games)
    matrix, merged = build_matrix(args, limits, int(engine_takes(args.engine, "-tableStats")))
    if args.reference is None:
        args.reference = NO_TABLE if args.baseline else "deep/2"
    reference_of = reference_settings(matrix, parse_reference(args.reference))
    matrix = add_references(matrix, reference_of)
    check_memory(matrix, min(args.jobs, len(matrix) * len(units)), limits["entry_bytes"])
    if args.keys:
        # A build tree has it in tools/ below the engine's folder.
        folder = os.path.dirname(os.path.abspath(args.engine))
        beside = [os.path.join(folder, "velmora-randomtab"),
                  os.path.join(folder, "tools", "velmora-randomtab")]
        tool = args.randomtab_tool or next((path for path in beside if os.path.isfile(path)),
                                           beside[0])
        if not (os.path.isfile(tool) and os.access(tool, os.X_OK)):
            raise SettingsError(f"--keys: no velmora-randomtab at {tool} "
                                "(name it with --randomtab-tool)")
        args.randomtab_tool = tool
    else:
        if not os.path.isfile(args.random_tab):
            raise SettingsError(f"--random-tab: no such file: {args.random_tab}")
        if os.path.getsize(args.random_tab) != RANDOM_TAB_BYTES:
            raise SettingsError(f"--random-tab: {args.random_tab} is not a key file "
                                f"of {RANDOM_TAB_BYTES} bytes")
    if os.path.exists(args.out) and not os.path.isdir(args.out):
        raise SettingsError(f"--out: {args.out} exists and is not a directory")
    return units, matrix, reference_of, merged


def preflight(args, games):
    """One quick run per game (depth 1, no table) proves that the engine
    loads every move of it and can start at --from, before the matrix
    spends its time."""
    quick = Setting(scheme=NO_TABLE, depth=1, refs=0)
    runs = [Run(name, path, quick, first_move(path, args.color, args.start), args.color)
            for name, path in games.items()]
    execute_all(os.path.abspath(args.engine), os.path.abspath(args.random_tab), runs,
                min(args.jobs, len(runs)), args.timeout, progress=None)


def make_key_files(tool, count, directory):
    """Key files from seeds 1..count; returns {seed: path}."""
    files = {}
    for seed in range(1, count + 1):
        path = os.path.join(directory, f"random{seed}.tab")
        result = subprocess.run([tool, str(seed), path], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL)
        if result.returncode != 0 or os.path.getsize(path) != RANDOM_TAB_BYTES:
            raise RunError(f"{tool} {seed} {path}: {result.stderr.strip()}")
        files[seed] = path
    return files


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
    sources = ["--positions", args.positions] if args.positions else ["--games", *args.games]
    command = ["tools/tt-study", *sources]
    for option in ("schemes", "levels", "bits", "depth", "nodes", "start", "color",
                   "tt_value", "tt_move", "refs", "time_stamp", "flag", "keep_ply", "keys"):
        if args.positions and option in ("start", "color"):
            continue
        value = getattr(args, option)
        if value is not None and value != parser.get_default(option):
            flag = "--from" if option == "start" else "--" + option.replace("_", "-")
            command += [flag, str(value)]
    if args.baseline:
        command.append("--baseline")
    if args.reference != (NO_TABLE if args.baseline else "deep/2"):
        command += ["--reference", args.reference]
    command += ["--out", args.out]
    if args.positions:
        searched = ("Each position searched alone, from an empty table, by the engine's "
                    "one-shot search of a game file holding it as its set-up section, for "
                    "the side to move")
    else:
        searched = (f"Moves of {args.color} searched from move {args.start} to the end of "
                    "each game (or until the engine's endgame stop), the table kept from one "
                    "search to the next as in a game")
    return f"{searched}; {', '.join(fixed) or 'no setting fixed'}. Command: `{shlex.join(command)}`"


def reference_words(reference):
    if reference == NO_TABLE:
        return "the run without a table (same depth)"
    parts = reference.split("/")
    size = f"2^{parts[2]} entries" if len(parts) == 3 else "the same size"
    return (f"{parts[0]}, {parts[1]} level{'s' if parts[1] == '2' else ''}, {size}, "
            "same depth and switches")


def main(argv=None):
    parser = make_parser()
    args = parser.parse_args(argv)
    try:
        units, matrix, reference_of, merged = check_request(args)
    except SettingsError as error:
        parser.exit(EXIT_BAD_SETTINGS, f"tt-study: {error}\n")
    engine = os.path.abspath(args.engine)
    # A terminated study ends like an interrupted one: engines stopped,
    # their directories removed, no output written.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    with tempfile.TemporaryDirectory(prefix="tt-study-inputs-") as inputs:
        if args.positions:
            paths = write_game_files(units, os.path.join(inputs, "games"))
            runs = [Run(position.name, paths[position.name], setting, None, position.color)
                    for setting in matrix for position in units]
            count = f"{len(units)} positions"
        else:
            runs = [Run(name, path, setting, first_move(path, args.color, args.start),
                        args.color) for setting in matrix for name, path in units.items()]
            count = f"{len(units)} games"
        jobs = min(args.jobs, len(runs))
        shown = outputs.labels_of(matrix)
        outcomes = []
        try:
            key_files = (make_key_files(args.randomtab_tool, args.keys, inputs) if args.keys
                         else {None: os.path.abspath(args.random_tab)})
            if not args.positions:
                preflight(args, units)
            sys.stderr.write(f"tt-study: {len(runs) * len(key_files)} runs ({len(matrix)} "
                             f"settings x {count}"
                             + (f" x {len(key_files)} key files" if args.keys else "")
                             + f") with {jobs} at once\n")
            for key, key_file in key_files.items():
                results = execute_all(engine, key_file, runs, jobs, args.timeout,
                                      label=lambda setting: setting.label(shown))
                outcomes += outputs.outcomes_of(results, key)
        except RunError as error:
            sys.stderr.write(f"tt-study: run failed: {error}\n")
            return EXIT_RUN_FAILED
        except KeyboardInterrupt:
            sys.stderr.write("tt-study: interrupted; no output written\n")
            return EXIT_RUN_FAILED

    study = outputs.StudyText(description=description(parser, args, matrix),
                              reference=reference_words(args.reference),
                              unit="position" if args.positions else "game",
                              merged=merged, keys=list(key_files))
    summary = outputs.write_outputs(args.out, outcomes, reference_of, study)
    sys.stdout.write(summary)
    return 0
