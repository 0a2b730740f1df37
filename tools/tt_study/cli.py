"""Command line of tools/tt-study: checks the request, runs the matrix and
writes the outputs."""

import argparse
import os
import shlex
import signal
import subprocess
import sys

from . import outputs, store
from .manifest import Group, tasks_of, write_manifest
from .positions import read_positions, write_game_files
from .runs import LocalPool, Run, RunError, execute_all, run_study
from .settings import (NO_TABLE, POLICIES, SCHEMES, Setting, SettingsError, add_references,
                       build_matrix, check_games, check_memory, engine_limits, engine_takes,
                       first_move, parse_reference, reference_settings)

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_ENGINE = os.path.join(REPOSITORY, "build", "velmora")
DEFAULT_RANDOM_TAB = os.path.join(REPOSITORY, "tests", "fixtures", "random.tab")
RANDOM_TAB_BYTES = 14800
EXIT_BAD_SETTINGS = 2
EXIT_RUN_FAILED = 1
SUBCOMMANDS = ("plan", "collect", "run-one")
INPUTS_FOLDER = "inputs"   # below --out: the position games and key files the runs read
MISSING_NAMED = 20         # missing runs a partial summary names one by one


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
            "  nodes.png, nodes.svg  nodes relative to the reference against table size\n"
            "  runs/        each engine run's output, kept as soon as it ends\n"
            "  manifest.json, inputs/  the study's runs and their files, for collect\n\n"
            "Started again, a study reuses the runs kept in runs/ and runs only the\n"
            "others (--rerun runs all again). A failed run is reported with its command\n"
            "and output and the others go on; the outputs then cover the finished runs\n"
            "and summary.md says what is missing. Ctrl-C or SIGTERM stops the engines\n"
            "and keeps what finished.\n\n"
            "Progress goes to stderr. Exit status 0 on success, 2 for refused settings,\n"
            "1 when an engine run failed or the study was interrupted.\n\n"
            "other commands (see tt-study plan --help, tt-study collect --help):\n"
            "  tt-study plan ... [--slurm]  write the runs as one shell command per line\n"
            "  tt-study collect DIR         the outputs from the runs that have finished\n\n"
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
                        + " (default: these five) and the policies " + ", ".join(POLICIES)
                        + " (shallowest, smallest and alwaysDepth need --buckets)")
    parser.add_argument("--levels", default="1,2", metavar="LIST",
                        help="table organisations, 1 and/or 2 levels (default: 1,2)")
    parser.add_argument("--buckets", default="1", metavar="LIST",
                        help="entries per bucket, 1 (the levels of --levels) and/or 2, 4, 8 "
                        "(one level, the policies only; -bucket) (default: 1)")
    parser.add_argument("--check-bits", metavar="LIST",
                        help="verification bits kept, 0..64, counting false hits (-checkBits; "
                        "default: all, uncounted)")
    parser.add_argument("--age-weight", metavar="LIST",
                        help="age weights of agedDepth (-ageWeight; default: the engine's, 2)")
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
    parser.add_argument("--rerun", action="store_true",
                        help="run every run again, also those kept in DIR/runs from before")
    parser.add_argument("--scheduler", metavar="tcp://HOST:PORT",
                        help="run on the Dask cluster of this scheduler, one task per run; "
                        "every worker needs the engine, games and key file at the paths "
                        "given here (a shared file system) and tools/ of this checkout on "
                        "its PYTHONPATH (see docs/studying.md)")
    parser.add_argument("--ship-files", action="store_true",
                        help="with --scheduler: send the engine, key file and games to the "
                        "workers instead of reading them at the same paths there")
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
    if args.ship_files and not args.scheduler:
        raise SettingsError("--ship-files: only with --scheduler")
    if args.keys < 0:
        raise SettingsError(f"--keys: at least 0, not {args.keys}")
    if not (os.path.isfile(args.engine) and os.access(args.engine, os.X_OK)):
        raise SettingsError(f"--engine: no executable engine at {args.engine} "
                            "(build it, or name it with --engine)")
    # A bare relative name would be looked up on PATH, and runs start elsewhere.
    args.engine = os.path.abspath(args.engine)
    limits = engine_limits(args.engine)
    # Absolute paths, since the runs may execute anywhere.
    units = read_positions(args.positions) if args.positions else {
        name: os.path.abspath(path) for name, path in check_games(args.games).items()}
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
                args.jobs, args.timeout)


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
    for option in ("schemes", "levels", "buckets", "check_bits", "age_weight", "bits", "depth",
                   "nodes", "start", "color", "tt_value", "tt_move", "refs", "time_stamp", "flag",
                   "keep_ply", "keys"):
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


def study_groups(args, units, matrix):
    """The study's runs, a group per key file, with the files they read: the
    position games and made key files are written below --out, so that the
    runs can execute anywhere that sees that folder, and again later."""
    folder = os.path.abspath(os.path.join(args.out, INPUTS_FOLDER))
    if args.positions:
        games = write_game_files(units, os.path.join(folder, "games"))
        runs = [Run(position.name, games[position.name], setting, None, position.color)
                for setting in matrix for position in units]
    else:
        games = units
        runs = [Run(name, path, setting, first_move(path, args.color, args.start), args.color)
                for setting in matrix for name, path in units.items()]
    if args.keys:
        os.makedirs(folder, exist_ok=True)
        key_files = make_key_files(args.randomtab_tool, args.keys, folder)
    else:
        key_files = {None: os.path.abspath(args.random_tab)}
    engine = os.path.abspath(args.engine)
    return [Group(seed, store.inputs_of(engine, key_file, games), runs)
            for seed, key_file in key_files.items()]


def prepare(args, argv, units, matrix):
    """Checks every game with a quick run, writes the runs' inputs and the
    manifest, and returns the study's groups; raises RunError."""
    if not args.positions:
        preflight(args, units)
    groups = study_groups(args, units, matrix)
    write_manifest(args.out, argv, groups)
    return groups


def finish(parser, args, matrix, reference_of, merged, groups, results):
    """Writes the outputs of the runs that finished; the summary of a
    partial study opens with what is missing. Returns (summary, or None
    when no run finished, missing (inputs, run) tasks)."""
    tasks = tasks_of(groups)
    missing = [task for task, result in zip(tasks, results) if result is None]
    outcomes, position = [], 0
    for group in groups:
        finished = results[position:position + len(group.runs)]
        position += len(group.runs)
        outcomes += outputs.outcomes_of([result for result in finished if result], group.seed)
    if not outcomes:
        return None, missing
    text = description(parser, args, matrix)
    if missing:
        shown = outputs.labels_of(matrix)
        named = [f"{run.game} {run.setting.label(shown)}" for _, run in missing]
        if len(named) > MISSING_NAMED:
            named[MISSING_NAMED:] = [f"and {len(named) - MISSING_NAMED} more"]
        text = (f"**Partial study: {len(missing)} of {len(tasks)} runs are missing** "
                "(failed or not run), so settings may cover different games: "
                + "; ".join(named) + ". Run the same command again to run only these.\n\n"
                + text)
    study = outputs.StudyText(description=text, reference=reference_words(args.reference),
                              unit="position" if args.positions else "game",
                              merged=merged, keys=[group.seed for group in groups])
    return outputs.write_outputs(args.out, outcomes, reference_of, study), missing


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv and argv[0] in SUBCOMMANDS:
        from . import plan  # which builds on this module
        return plan.main(argv)
    parser = make_parser()
    args = parser.parse_args(argv)
    try:
        units, matrix, reference_of, merged = check_request(args)
    except SettingsError as error:
        parser.exit(EXIT_BAD_SETTINGS, f"tt-study: {error}\n")
    # A terminated study ends like an interrupted one: engines stopped,
    # what finished kept in the store, no output written.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        groups = prepare(args, argv, units, matrix)
        tasks = tasks_of(groups)
        if args.scheduler:
            from .cluster import DaskPool  # needs Dask, which a local study does not
            pool, where = DaskPool(args.scheduler, args.ship_files), f"on {args.scheduler}"
        else:
            jobs = min(args.jobs, len(tasks))
            pool, where = LocalPool(jobs), f"with {jobs} at once"
        count = f"{len(units)} {'positions' if args.positions else 'games'}"
        sys.stderr.write(f"tt-study: {len(tasks)} runs ({len(matrix)} settings x {count}"
                         + (f" x {len(groups)} key files" if args.keys else "")
                         + f") {where}\n")
        shown = outputs.labels_of(matrix)
        results, failed = run_study(args.out, tasks, pool, args.timeout, args.rerun,
                                    label=lambda setting: setting.label(shown))
    except RunError as error:
        sys.stderr.write(f"tt-study: run failed: {error}\n")
        return EXIT_RUN_FAILED
    except KeyboardInterrupt:
        sys.stderr.write(f"tt-study: interrupted; the finished runs are kept in "
                         f"{os.path.join(args.out, store.RUNS_FOLDER)}, the same command "
                         "runs the others\n")
        return EXIT_RUN_FAILED
    summary, missing = finish(parser, args, matrix, reference_of, merged, groups, results)
    if summary is not None:
        sys.stdout.write(summary)
    if missing:
        sys.stderr.write(f"tt-study: {len(failed)} runs failed; the outputs cover the "
                         f"{len(tasks) - len(missing)} of {len(tasks)} runs that finished\n")
        return EXIT_RUN_FAILED
    return 0
