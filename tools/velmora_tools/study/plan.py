"""tt-study plan, run-one and collect: a study as one shell command per run
for any batch system (GNU parallel, a Slurm job array, ...), and the outputs
from whatever runs have finished.

Every command line is self-contained: it names the engine, the game and the
key file at the paths the plan was made with, runs the engine in a folder
of its own and keeps the output in the plan's store, where collect (and a
local study with the same --out) finds it."""

import argparse
import json
import lzma
import os
import re
import shlex
import signal
import sys
from collections.abc import Sequence
from dataclasses import asdict, replace
from typing import Optional

from .. import checkout
from ..engine import Schemes
from ..files import NewFiles, scratch_folder
from . import store
from .outputs import (StudyText, description, finish, reference_words, study_phases,
                      write_outputs)
from .report import read_results_csv
from .request import (EXIT_BAD_SETTINGS, EXIT_RUN_FAILED, Request, bad_settings, check_out,
                      check_request, check_settings, checked_or_exit, engine_default,
                      help_schemes, make_parser, outputs_as_they_were, prepare, writing_outputs)
from .manifest import ManifestError, read_manifest, tasks_of
from .runs import LocalPool, RunError, run_study, stored_results
from .settings import Run, Setting, SettingsError, parse_reference, reference_settings
from .store import Inputs

TOOL = os.path.join(checkout.TOOLS, "tt-study")
COMMANDS_FILE = "commands.txt"
SLURM_FILE = "study.sbatch"
SLURM_LOGS = "slurm"
# Slurm's default MaxArraySize is 1001, so task ids 1..1000; a larger plan
# gives each task every 1000th line.
MAX_ARRAY_TASKS = 1000


def plan_parser(schemes: Optional[Schemes] = None) -> argparse.ArgumentParser:
    parser = make_parser(schemes)
    parser.prog = "tt-study plan"
    parser.description = (
        "Write the study that the same options would run as one shell command per\n"
        "run, in DIR/commands.txt, plus DIR/manifest.json; run the lines anywhere\n"
        "the engine, games and key file are at the same paths (and DIR is shared),\n"
        "in any order, then make the outputs with: tt-study collect DIR.")
    parser.epilog = (
        "With --rerun, every line runs its engine even when the run is kept.\n\n"
        "examples:\n"
        "  parallel --sshloginfile hosts.txt < DIR/commands.txt\n"
        "  tt-study plan ... --slurm --out DIR && sbatch DIR/study.sbatch")
    parser.add_argument("--slurm", action="store_true",
                        help=f"also write DIR/{SLURM_FILE}, an sbatch --array script "
                        "that runs one line per array task")
    return parser


def run_one_line(out: str, inputs: Inputs, run: Run, timeout: float, rerun: bool) -> str:
    start = [] if run.start_move is None else ["--from", str(run.start_move)]
    start += ["--rerun"] if rerun else []
    return shlex.join([
        TOOL, "run-one", "--out", os.path.abspath(out), "--key", store.run_key(inputs, run),
        "--engine", inputs.engine, "--random-tab", inputs.random_tab,
        "--game", run.game_path, *start, "--color", run.color,
        "--timeout", str(timeout), "--setting", json.dumps(asdict(run.setting))])


def slurm_script(out: str, count: int) -> str:
    tasks = min(count, MAX_ARRAY_TASKS)
    out = os.path.abspath(out)
    return f"""#!/bin/bash
# A tt-study plan of {count} runs as a Slurm job array: task i runs line i of
# {COMMANDS_FILE} (and every {tasks}th line after it). Then: tt-study collect {out}
#SBATCH --job-name=tt-study
#SBATCH --array=1-{tasks}
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output={shlex.quote(os.path.join(out, SLURM_LOGS, "%A_%a.out"))}
set -u
status=0
for ((line = SLURM_ARRAY_TASK_ID; line <= {count}; line += {tasks})); do
  bash -c "$(sed -n "${{line}}p" {shlex.quote(os.path.join(out, COMMANDS_FILE))})" || status=1
done
exit $status
"""


def plan_main(argv: Sequence[str]) -> int:
    parser = plan_parser(help_schemes(argv))
    args = parser.parse_args(argv)
    if args.scheduler:
        parser.exit(EXIT_BAD_SETTINGS, "tt-study plan: --scheduler runs a study; a plan "
                    "is run by other means\n")
    checked_or_exit(parser, "tt-study plan", lambda: check_out(args))

    def make_plan(scratch: str, new_files: NewFiles) -> int:
        request = checked_or_exit(parser, "tt-study plan", lambda: check_request(args, scratch))
        return write_plan(args, argv, request, scratch, new_files)
    return writing_outputs("tt-study plan", args.out, make_plan)


def write_plan(args: argparse.Namespace, argv: Sequence[str], request: Request, scratch: str,
               new_files: NewFiles) -> int:
    try:
        groups = prepare(args, argv, request, scratch)
    except RunError as error:
        sys.stderr.write(f"tt-study plan: run failed: {error}\n")
        return EXIT_RUN_FAILED
    tasks = tasks_of(groups)
    lines = [run_one_line(args.out, inputs, run, args.timeout, args.rerun)
             for inputs, run in tasks]
    written = [COMMANDS_FILE, "manifest.json"]
    with new_files:
        new_files.write(os.path.join(args.out, COMMANDS_FILE), "\n".join(lines) + "\n")
        if args.slurm:
            os.makedirs(os.path.join(args.out, SLURM_LOGS), exist_ok=True)
            script = new_files.temporary(os.path.join(args.out, SLURM_FILE))
            with open(script, "w") as handle:
                handle.write(slurm_script(args.out, len(tasks)))
            os.chmod(script, 0o755)
            written.append(SLURM_FILE)
        new_files.commit()
    kept = len(tasks) - len(store.missing_runs(args.out, tasks))
    sys.stdout.write(f"tt-study plan: {len(tasks)} runs ({kept} kept from before) in "
                     f"{', '.join(os.path.join(args.out, name) for name in written)}; "
                     f"then: tt-study collect {args.out}\n")
    return 0


def run_one_main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(
        prog="tt-study run-one",
        description="Run one line of a plan: the engine's test mode in a folder of its "
        "own, output kept in DIR/runs. Exit status 0 when the run ended well (or had "
        "ended well before), 1 when it failed, 2 when the files at these paths are "
        "not those the plan was made with.")
    parser.add_argument("--out", required=True, metavar="DIR")
    parser.add_argument("--key", required=True, help="the run's key in the plan")
    parser.add_argument("--engine", required=True)
    parser.add_argument("--random-tab", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--from", dest="start", type=int,
                        help="the first move of the test (none: one search of the position)")
    parser.add_argument("--color", required=True)
    parser.add_argument("--setting", required=True, help="the table setting, as JSON")
    parser.add_argument("--timeout", type=float, default=3600)
    parser.add_argument("--rerun", action="store_true", help="run it even when kept")
    args = parser.parse_args(argv)
    run = Run(os.path.basename(args.game), args.game, Setting(**json.loads(args.setting)),
              args.start, args.color)
    try:
        inputs = store.inputs_of(args.engine, args.random_tab, {run.game: args.game})
    except OSError as error:
        parser.exit(EXIT_BAD_SETTINGS, f"tt-study run-one: {error}\n")
    if store.run_key(inputs, run) != args.key:
        parser.exit(EXIT_BAD_SETTINGS, "tt-study run-one: the engine, game or key file at "
                    "these paths differs from the plan's; make the plan again\n")
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        with scratch_folder(args.out) as scratch:
            _, failed = run_study(args.out, [(inputs, run)], LocalPool(1, scratch),
                                  args.timeout, args.rerun)
    except KeyboardInterrupt:
        sys.stderr.write("tt-study run-one: interrupted\n")
        return EXIT_RUN_FAILED
    except OSError as error:
        sys.stderr.write(f"tt-study run-one: stopped: {error.strerror or error} "
                         f"({error.filename})\n")
        return EXIT_RUN_FAILED
    return EXIT_RUN_FAILED if failed else 0


def collect_main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(
        prog="tt-study collect",
        description="Make results.csv, summary.md and nodes.svg in DIR from the runs "
        "of the study or plan in DIR that have finished, from any folder. Exit status 0 "
        "when every run has, 1 when some are missing (the outputs then cover the others "
        "and the summary says what is missing), 2 when DIR holds no study.")
    parser.add_argument("folder", metavar="DIR")
    folder = parser.parse_args(argv).folder
    try:
        manifest = read_manifest(folder)
    except ManifestError as error:
        parser.exit(EXIT_BAD_SETTINGS, f"tt-study collect: {error}\n")
    # The comparison's settings come from the study's own options, checked
    # against the study's engine as when the study was made; the game and
    # key files are not read again (the runs are kept).
    study = plan_parser()
    args = study.parse_args(manifest.arguments)
    args.engine = manifest.groups[0].inputs.engine

    def collect(scratch: str, new_files: NewFiles) -> int:
        checked = checked_or_exit(parser, "tt-study collect", lambda: check_settings(args, scratch))
        engine_default(study, checked.schemes)
        tasks = tasks_of(manifest.groups)
        results = stored_results(folder, tasks, sys.stderr)
        summary, missing = finish(study, args, folder, checked.matrix, checked.reference_of,
                                  checked.merged, manifest.groups, results, new_files,
                                  checked.schemes.names)
        if summary is None:
            sys.stderr.write(f"tt-study collect: none of the {len(tasks)} runs has finished\n")
            return EXIT_RUN_FAILED
        sys.stdout.write(summary)
        if missing:
            sys.stderr.write(f"tt-study collect: {len(missing)} of {len(tasks)} runs missing\n")
            return EXIT_RUN_FAILED
        return 0
    return writing_outputs("tt-study collect", folder, collect)


COMMAND = re.compile(r"Command: `(tools/tt-study [^`]*)`")


class ShippedStudy:
    """A study folder read back from its summary's command and its results
    (results.csv or results.csv.xz), its settings checked against the
    engine: all that a summary is made from, without the runs."""

    def __init__(self, folder: str, engine: str, scratch: str) -> None:
        with open(os.path.join(folder, "summary.md")) as handle:
            found = COMMAND.search(handle.read())
        if not found:
            raise SettingsError(f"{folder}/summary.md names no command")
        plain, packed = (os.path.join(folder, name)
                         for name in ("results.csv", "results.csv.xz"))
        if os.path.exists(plain):
            with open(plain) as handle:
                text = handle.read()
        else:
            with lzma.open(packed, "rt") as handle:
                text = handle.read()
        self.folder = folder
        self.parser = make_parser()
        self.args = self.parser.parse_args(shlex.split(found.group(1))[1:])
        self.args.engine = os.path.abspath(engine)
        self.outcomes = read_results_csv(text)
        self.checked = check_settings(self.args, scratch)
        engine_default(self.parser, self.checked.schemes)
        # results.csv does not say whether the table's counts were asked for
        self.matrix = [replace(setting, table_stats=0) for setting in self.checked.matrix]
        self.reference_of = reference_settings(
            self.matrix, parse_reference(self.args.reference, self.checked.schemes))


def remake_main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(
        prog="tt-study remake",
        description="Make summary.md, ratios.csv and the plots in DIR again, by this "
        "tool's current code, from DIR/results.csv (or results.csv.xz) and the command "
        "in DIR/summary.md, without running the engine: for studies shipped without "
        "their runs. The engine (--engine) is asked only for its limits and schemes.")
    parser.add_argument("folder", metavar="DIR")
    parser.add_argument("--engine", default=checkout.DEFAULT_ENGINE)
    options = parser.parse_args(argv)
    folder = options.folder

    def remake(scratch: str, new_files: NewFiles) -> int:
        try:
            study = ShippedStudy(folder, options.engine, scratch)
        except (OSError, SettingsError) as error:
            bad_settings(parser, "tt-study remake", error)
        args = study.args
        keys = list(dict.fromkeys(outcome.key for outcome in study.outcomes))
        remade = StudyText(
            description=description(study.parser, args, study.matrix),
            reference=reference_words(args.reference),
            unit="position" if args.positions else "game", merged=study.checked.merged,
            keys=keys, schemes=study.checked.schemes.names,
            metadata=[("results", "remade from results.csv; the engine commit and the "
                       "binary's and key files' digests were not recorded")],
            phases=study_phases(args, folder))
        sys.stdout.write(write_outputs(folder, study.outcomes, study.reference_of, remade,
                                       new_files, results=False))
        return 0
    return writing_outputs("tt-study remake", folder, remake, outputs_as_they_were)


COMMANDS = {"plan": plan_main, "run-one": run_one_main, "collect": collect_main,
            "remake": remake_main}


def main(argv: Sequence[str]) -> int:
    return COMMANDS[argv[0]](argv[1:])
