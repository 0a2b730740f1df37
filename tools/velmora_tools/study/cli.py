"""Command line of tools/tt-study: a study run here or on a Dask cluster;
plan, run-one, collect and remake are in plan.py, combine in combine.py."""

import argparse
import os
import sys
from collections.abc import Sequence
from typing import Optional

from . import combine, outputs, plan
from ..files import NewFiles
from .manifest import Group, tasks_of
from .request import (EXIT_RUN_FAILED, Request, check_out, check_request, checked_or_exit,
                      engine_default, help_schemes, make_parser, prepare, writing_outputs)
from .runs import LocalPool, Pool, RunError, RunResult, run_study
from .timing import run_timed, timing_markdown
from .report import compare_all
from .request import available_cores
from ..files import write_atomically

SUBCOMMANDS = ("plan", "collect", "run-one", "remake")
COMBINE = "combine"


def main(argv: Optional[Sequence[str]] = None) -> int:
    words: Sequence[str] = sys.argv[1:] if argv is None else argv
    if words and words[0] in SUBCOMMANDS:
        return plan.main(words)
    if words and words[0] == COMBINE:
        return combine.combine_main(words[1:])
    parser = make_parser(help_schemes(words))
    args = parser.parse_args(words)
    checked_or_exit(parser, "tt-study", lambda: check_out(args))

    def study(scratch: str, new_files: NewFiles) -> int:
        request = checked_or_exit(parser, "tt-study", lambda: check_request(args, scratch))
        engine_default(parser, request.schemes)
        return run_main(parser, args, words, request, scratch, new_files)
    return writing_outputs("tt-study", args.out, study)


def write_timing(args: argparse.Namespace, request: Request, groups: Sequence[Group],
                 results: Sequence[Optional[RunResult]], scratch: str) -> None:
    """timing.md from --time-reps repeats of the first key file's runs."""
    first = groups[0]
    jobs = min(args.jobs, available_cores())
    sys.stderr.write(f"tt-study: {len(first.runs) * args.time_reps} timed runs "
                     f"({args.time_reps} rounds), {jobs} at once\n")
    times = run_timed(first.inputs.engine, first.inputs.random_tab, first.runs,
                      args.time_reps, jobs, args.timeout, scratch)
    nodes = compare_all(outputs.outcomes_of([r for r in results[:len(first.runs)] if r],
                                            first.seed), request.reference_of)
    text = timing_markdown(times, request.reference_of, nodes, request.merged, args.time_reps,
                           jobs, "position" if args.positions else "game")
    write_atomically(os.path.join(args.out, "timing.md"), text)


def run_main(parser: argparse.ArgumentParser, args: argparse.Namespace, argv: Sequence[str],
             request: Request, scratch: str, new_files: NewFiles) -> int:
    try:
        groups = prepare(args, argv, request, scratch)
        tasks = tasks_of(groups)
        pool: Pool
        if args.scheduler:
            from .cluster import DaskPool  # needs Dask, which a local study does not
            pool, where = DaskPool(args.scheduler, args.ship_files), f"on {args.scheduler}"
        else:
            jobs = min(args.jobs, len(tasks))
            pool, where = LocalPool(jobs, scratch), f"with {jobs} at once"
        count = f"{len(request.units)} {'positions' if args.positions else 'games'}"
        sys.stderr.write(f"tt-study: {len(tasks)} runs ({len(request.matrix)} settings x "
                         f"{count}" + (f" x {len(groups)} key files" if args.keys else "")
                         + f") {where}\n")
        shown = outputs.labels_of(request.matrix)
        results, failed = run_study(args.out, tasks, pool, args.timeout, args.rerun,
                                    label=lambda setting: setting.label(shown))
    except RunError as error:
        sys.stderr.write(f"tt-study: run failed: {error}\n")
        return EXIT_RUN_FAILED
    if args.time_reps and not failed:
        try:
            write_timing(args, request, groups, results, scratch)
        except (RunError, ValueError) as error:
            sys.stderr.write(f"tt-study: timed run failed: {error}\n")
            return EXIT_RUN_FAILED
    summary, missing = outputs.finish(parser, args, args.out, request.matrix, request.reference_of,
                                      request.merged, groups, results, new_files,
                                      request.schemes.names)
    if summary is not None:
        sys.stdout.write(summary)
    if missing:
        sys.stderr.write(f"tt-study: {len(failed)} runs failed; the outputs cover the "
                         f"{len(tasks) - len(missing)} of {len(tasks)} runs that finished\n")
        return EXIT_RUN_FAILED
    return 0
