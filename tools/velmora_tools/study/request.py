"""A study's request, checked before anything runs: the options of
tools/tt-study, the output folder, the matrix and the engine's limits and
schemes; and
the inputs that every way of running the study (here, on Dask, from a
plan) prepares alike."""

import argparse
import os
import signal
import subprocess
import sys
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import NoReturn, Optional, TypeVar, Union

from .. import checkout
from .. import engine as engine_info
from ..engine import EngineError, Schemes
from ..files import SCRATCH_FOLDER, NewFiles, scratch_folder, write_atomically
from . import store
from .manifest import Group, ManifestError, engine_commit, read_manifest, write_manifest
from .positions import Position, game_files, read_positions
from .runs import RunError, execute_all
from .settings import (NO_TABLE, ReferenceOf, Run, Setting, SettingsError, add_references, and_list, build_matrix,
                       check_games, check_memory, engine_limits, engine_schemes, engine_takes,
                       first_move, parse_reference, reference_settings)

DEFAULT_ENGINE = checkout.DEFAULT_ENGINE
DEFAULT_RANDOM_TAB = checkout.RANDOM_TAB
RANDOM_TAB_BYTES = 14800
EXIT_BAD_SETTINGS = 2
EXIT_RUN_FAILED = 1
INPUTS_FOLDER = "inputs"   # below --out: copies of every file the runs read
NUMBER_WORDS = ("no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                "ten")


def available_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def help_schemes(argv: Sequence[str]) -> Optional[Schemes]:
    """For a command line that asks for the help: the schemes of the engine
    it names (or of the default one) that the help lists, None when that
    engine cannot tell them. Otherwise None: a study asks its engine in its
    own scratch folder (see engine_default)."""
    if not {"-h", "--help"} & set(argv):
        return None
    early = argparse.ArgumentParser(add_help=False)
    early.add_argument("--engine", default=DEFAULT_ENGINE)
    try:
        return engine_info.schemes(early.parse_known_args(argv)[0].engine)
    except EngineError:
        return None


def engine_default(parser: argparse.ArgumentParser, schemes: Schemes) -> None:
    """--schemes defaults to the engine's classic schemes, known once the
    engine has been asked: the summary's command leaves out a default."""
    parser.set_defaults(schemes=",".join(schemes.classic))


def number_word(count: int) -> str:
    return NUMBER_WORDS[count] if count < len(NUMBER_WORDS) else str(count)


def make_parser(schemes: Optional[Schemes] = None) -> argparse.ArgumentParser:
    """The study's options; --schemes names the `schemes` of the engine
    (when known), its classic ones the default."""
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
            "  manifest.json, inputs/  the study's runs and copies of their files, made\n"
            "               at the start, for collect\n"
            "  tmp/         the runs' folders while they run\n\n"
            "Started again, a study reuses the runs kept in runs/ whose output is still\n"
            "whole and runs only the others (--rerun runs all again). A failed run is\n"
            "reported with its command and output and the others go on; the outputs\n"
            "then cover the finished runs and summary.md says what is missing. Ctrl-C or\n"
            "SIGTERM stops the engines and keeps what finished.\n\n"
            "Progress goes to stderr. Exit status 0 on success, 2 for refused settings,\n"
            "1 when an engine run failed, the study was interrupted or a file could not\n"
            "be written (a full disk).\n\n"
            "other commands (see tt-study plan --help, tt-study collect --help):\n"
            "  tt-study plan ... [--slurm]  write the runs as one shell command per line\n"
            "  tt-study collect DIR         the outputs from the runs that have finished\n"
            "  tt-study combine DIR... --out OUT  studies at several depths side by side\n\n"
            "example:\n"
            "  tools/tt-study --games games/opera.gam games/immortal.gam --depth 4 \\\n"
            "      --color white --bits 10,14 --out study"))
    sources = parser.add_mutually_exclusive_group(required=True)
    sources.add_argument("--games", nargs="+", metavar="FILE",
                         help="game files in the engine's format (see games/)")
    sources.add_argument("--positions", metavar="FILE",
                         help="EPD or FEN lines: each position searched alone from an empty "
                         "table, for its side to move (instead of --games)")
    if schemes:
        parser.add_argument(
            "--schemes", default=",".join(schemes.classic), metavar="LIST",
            help=f"replacement schemes, from {', '.join(schemes.classic)} (default: these "
            f"{number_word(len(schemes.classic))}) and the policies {', '.join(schemes.policies)}"
            f" ({and_list(schemes.bucket_only)} need --buckets)")
    else:
        parser.add_argument("--schemes", metavar="LIST",
                            help="replacement schemes, as the engine names them (velmora "
                            "-limits 1) (default: its classic ones)")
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
    parser.add_argument("--time-reps", type=int, default=0, metavar="N",
                        help="also run every run of the first key file N more times with "
                        "the engine timing each search (-searchTime 1), settings "
                        "interleaved, at most one engine per core, and write timing.md: "
                        "per unit the median CPU time over the repeats against the "
                        "reference's (summary.md stays without timings)")
    parser.add_argument("--randomtab-tool", metavar="PATH",
                        help="velmora-randomtab for --keys (default: beside --engine or in "
                        "tools/ below its folder, as in a build tree)")
    parser.add_argument("--out", required=True, metavar="DIR",
                        help="directory for the outputs (created when missing); one that is "
                        "not empty must hold a study of the same kind (games or positions)")
    parser.add_argument("--force", action="store_true",
                        help="write into a --out that is not empty and holds no such study "
                        "(files of the outputs' names there are replaced)")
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


def check_out(args: argparse.Namespace) -> None:
    """Refuses an --out that is a file, or a folder with other things in it
    than a study of the same kind (unless --force): its files would be
    replaced without a word."""
    out = args.out
    if not os.path.lexists(out):
        return
    if not os.path.isdir(out):
        raise SettingsError(f"--out: {out} exists and is not a directory")
    if args.force or not [name for name in os.listdir(out) if name != SCRATCH_FOLDER]:
        return
    wanted = "positions" if args.positions else "games"
    try:
        kind = read_manifest(out).kind
    except ManifestError:
        raise SettingsError(f"--out: {out} is not empty and holds no study (no readable "
                            f"manifest.json); name another folder, or give --force to write "
                            "there all the same") from None
    if kind != wanted:
        raise SettingsError(f"--out: {out} holds a study of {kind}, not of {wanted}; name "
                            "another folder, or give --force to write there all the same")


@dataclass
class CheckedSettings:
    """The matrix with every reference it needs, the reference function, the
    alike pairs merged, and the engine's limits and schemes."""
    matrix: list[Setting]
    reference_of: ReferenceOf
    merged: list[tuple[str, int]]
    limits: dict[str, int]
    schemes: Schemes


# A study's units: {name: game file content}, or the positions.
Units = Union[dict[str, bytes], list[Position]]


@dataclass
class Request:
    """A checked request: the units (name -> content of the game file, or
    the positions), the matrix, the reference function, the alike pairs
    merged, the engine's schemes, and the position file's content."""
    units: Units
    matrix: list[Setting]
    reference_of: ReferenceOf
    merged: list[tuple[str, int]]
    schemes: Schemes
    positions_data: bytes = b""


def check_settings(args: argparse.Namespace, scratch: Optional[str]) -> CheckedSettings:
    """The matrix, the reference function and the alike pairs merged, with
    the ranges and schemes of the engine at args.engine."""
    limits = engine_limits(args.engine, scratch)
    schemes = engine_schemes(args.engine, scratch)
    matrix, merged = build_matrix(args, limits, schemes,
                                  int(engine_takes(args.engine, "-tableStats", scratch)))
    if args.reference is None:
        args.reference = NO_TABLE if args.baseline else "deep/2"
    reference_of = reference_settings(matrix, parse_reference(args.reference, schemes))
    return CheckedSettings(add_references(matrix, reference_of), reference_of, merged, limits,
                           schemes)


def check_request(args: argparse.Namespace, scratch: str) -> Request:
    """Everything that can be refused before the first run (the engine is
    asked for its limits in `scratch`); returns a Request."""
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
    if args.time_reps < 0:
        raise SettingsError(f"--time-reps: at least 0, not {args.time_reps}")
    if args.time_reps and args.scheduler:
        raise SettingsError("--time-reps: timings are taken here, not with --scheduler")
    if args.keys < 0:
        raise SettingsError(f"--keys: at least 0, not {args.keys}")
    if not (os.path.isfile(args.engine) and os.access(args.engine, os.X_OK)):
        raise SettingsError(f"--engine: no executable engine at {args.engine} "
                            "(build it, or name it with --engine)")
    # A bare relative name would be looked up on PATH, and runs start elsewhere.
    args.engine = os.path.abspath(args.engine)
    positions_data = b""
    units: Units
    if args.positions:
        units, positions_data = read_positions(args.positions)
    else:
        units = {name: read_game(path) for name, path in check_games(args.games).items()}
    settings = check_settings(args, scratch)
    check_memory(settings.matrix, min(args.jobs, len(settings.matrix) * len(units)),
                 settings.limits["entry_bytes"])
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
    return Request(units, settings.matrix, settings.reference_of, settings.merged,
                   settings.schemes, positions_data)


def read_game(path: str) -> bytes:
    try:
        with open(path, "rb") as handle:
            return handle.read()
    except OSError as error:
        raise SettingsError(f"--games: cannot read {path}: {error.strerror}") from None


def preflight(args: argparse.Namespace, games: dict[str, tuple[str, Optional[int]]],
              random_tab: str, scratch: str) -> None:
    """One quick run per game (depth 1, no table) proves that the engine
    loads every move of it and can start at --from, before the matrix
    spends its time."""
    quick = Setting(scheme=NO_TABLE, depth=1, refs=0)
    runs = [Run(name, path, quick, start, args.color) for name, (path, start) in games.items()]
    execute_all(args.engine, random_tab, runs, args.jobs, args.timeout, scratch)


def make_key_files(tool: str, count: int, scratch: str) -> dict[int, bytes]:
    """Key files from seeds 1..count, made in scratch: {seed: content}."""
    files: dict[int, bytes] = {}
    for seed in range(1, count + 1):
        path = os.path.join(scratch, f"random{seed}.tab")
        result = subprocess.run([tool, str(seed), path], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL)
        if result.returncode != 0 or os.path.getsize(path) != RANDOM_TAB_BYTES:
            raise RunError(f"{tool} {seed} {path}: {result.stderr.strip()}")
        with open(path, "rb") as handle:
            files[seed] = handle.read()
    return files


def study_inputs(args: argparse.Namespace, request: Request, scratch: str
                 ) -> tuple[list[Group], dict[str, bytes], dict[str, Optional[int]]]:
    """The study's groups of runs, a group per key file, and the copies of
    every file they read ({path below OUT/inputs: content}): the runs read
    these copies and are keyed by them, so that a game edited or removed
    while the study runs changes nothing."""
    folder = os.path.abspath(os.path.join(args.out, INPUTS_FOLDER))
    copies: dict[str, bytes] = {}
    if isinstance(request.units, list):   # positions
        copies[os.path.join(folder, "positions", os.path.basename(args.positions))] = \
            request.positions_data
        games = game_files(request.units)
        colors = {position.name: position.color for position in request.units}
    else:
        games = request.units
        colors = dict.fromkeys(games, args.color)
    paths = {name: os.path.join(folder, "games", name) for name in games}
    copies.update((paths[name], data) for name, data in games.items())
    starts = {name: None if args.positions else
              first_move(data.decode("latin-1"), args.color, args.start)
              for name, data in games.items()}
    runs = [Run(name, paths[name], setting, starts[name], colors[name])
            for setting in request.matrix for name in games]
    key_files: dict[Optional[int], tuple[str, bytes]]
    if args.keys:
        key_files = {seed: (os.path.join(folder, f"random{seed}.tab"), data) for seed, data in
                     make_key_files(args.randomtab_tool, args.keys, scratch).items()}
    else:
        with open(args.random_tab, "rb") as handle:
            key_files = {None: (os.path.join(folder, "random.tab"), handle.read())}
    copies.update(key_files.values())
    engine_hash = store.file_hash(args.engine)
    game_hashes = {name: store.data_hash(data) for name, data in games.items()}
    groups = [Group(seed, store.Inputs(args.engine, path, paths, engine_hash,
                                       store.data_hash(data), game_hashes), runs)
              for seed, (path, data) in key_files.items()]
    return groups, copies, starts


def prepare(args: argparse.Namespace, argv: Sequence[str], request: Request,
            scratch: str) -> list[Group]:
    """Writes the manifest and the copies of the runs' inputs, checks every
    game with a quick run and returns the study's groups; raises RunError."""
    groups, copies, starts = study_inputs(args, request, scratch)
    write_manifest(args.out, argv, groups, "positions" if args.positions else "games",
                   engine_commit(args.engine))
    for path, data in copies.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_atomically(path, data)
    if not args.positions:
        inputs = groups[0].inputs
        preflight(args, {name: (path, starts[name]) for name, path in inputs.games.items()},
                  inputs.random_tab, scratch)
    return groups


def stopped_text(out: str, error: Optional[OSError], new_files: NewFiles) -> str:
    """The one line that ends a study stopped by an interrupt (error None)
    or a file that could not be written."""
    runs = os.path.join(out, store.RUNS_FOLDER)
    if error is None:
        what = "interrupted"
    else:
        name = f" ({error.filename})" if error.filename else ""
        what = f"stopped: {error.strerror or error}{name}"
    if new_files.committed:
        return f"{what} after the outputs were written; the runs are kept in {runs}"
    return (f"{what}; the outputs in {out} are as they were and the finished runs are kept "
            f"in {runs}, from where the same command goes on")


Checked = TypeVar("Checked")


def checked_or_exit(parser: argparse.ArgumentParser, command: str,
                    check: Callable[[], Checked]) -> Checked:
    """CHECK's result; settings it refuses end the command with the reason."""
    try:
        return check()
    except SettingsError as error:
        bad_settings(parser, command, error)


def bad_settings(parser: argparse.ArgumentParser, command: str, error: Exception) -> NoReturn:
    parser.exit(EXIT_BAD_SETTINGS, f"{command}: {error}\n")


def outputs_as_they_were(error: Optional[OSError], new_files: NewFiles) -> str:
    """The line that ends a command that writes outputs but runs nothing."""
    return "interrupted; the outputs are as they were" if error is None else f"stopped: {error}"


def writing_outputs(command: str, out: str, work: Callable[[str, NewFiles], int],
                    stopped: Optional[Callable[[Optional[OSError], NewFiles], str]] = None) -> int:
    """WORK(scratch, new_files) with a scratch folder below OUT; its status.
    A terminated command ends like an interrupted one: engines stopped, the
    finished runs kept, the outputs whole. An interrupt or a file that could
    not be written ends it with one line (STOPPED's, by default the study's
    line) and the status of a failed run."""
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    new_files = NewFiles()
    say = stopped or (lambda error, files: stopped_text(out, error, files))
    try:
        with scratch_folder(out) as scratch:
            return work(scratch, new_files)
    except KeyboardInterrupt:
        sys.stderr.write(f"{command}: {say(None, new_files)}\n")
    except OSError as error:
        sys.stderr.write(f"{command}: {say(error, new_files)}\n")
    return EXIT_RUN_FAILED
