"""The study's output folder: results.csv, ratios.csv, summary.md, the
plots (nodes.png and .svg against table size, load.png and .svg against the
load) and report.html, the page that holds them all, written under temporary names and renamed into place together:
every one is old or every one is new."""

import argparse
import os
import shlex
import sys
from collections.abc import Sequence
from typing import Optional

from ..files import NewFiles
from .manifest import MANIFEST_FILE, Group, engine_commit, read_manifest, tasks_of
from .page import write_report
from .plot import plot_ratios
from .report import (Outcome, StudyText, compare_all, loads, outcomes_of, ratios_csv,
                     results_csv, summary_markdown, varying_fields)
from .positions import phases_of
from .request import INPUTS_FOLDER
from .runs import RunResult
from .settings import NO_TABLE, ReferenceOf, Run, Setting, SettingsError
from .store import Inputs

__all__ = ["Outcome", "StudyText", "labels_of", "outcomes_of", "write_outputs"]

PLOTS = {"nodes": ["nodes.png", "nodes.svg"], "load": ["load.png", "load.svg"]}
MISSING_NAMED = 20         # missing runs a partial summary names one by one


def labels_of(matrix: Sequence[Setting]) -> list[str]:
    """The setting fields worth naming in progress lines."""
    return varying_fields(matrix)


def write_outputs(directory: str, outcomes: list[Outcome], reference_of: ReferenceOf,
                  study: StudyText, new_files: Optional[NewFiles] = None,
                  results: bool = True) -> str:
    """Writes every output for these outcomes (results.csv only when
    `results`); returns the summary's text. On any failure the outputs are
    left as they were. `new_files` (files.NewFiles) tells afterwards whether
    they were replaced."""
    new_files = new_files or NewFiles()
    os.makedirs(directory, exist_ok=True)
    comparisons = compare_all(outcomes, reference_of)
    summary = summary_markdown(outcomes, reference_of, study)
    units = len({outcome.unit for outcome in outcomes})
    searches = sum(len(outcome.records) for outcome in outcomes
                   if outcome.setting == outcomes[0].setting and outcome.key == outcomes[0].key)
    title = f"{units} {study.unit}{'s' if units > 1 else ''}, {searches} searches"
    with new_files:
        if results:
            new_files.write(os.path.join(directory, "results.csv"), results_csv(outcomes))
        new_files.write(os.path.join(directory, "ratios.csv"), ratios_csv(comparisons))
        new_files.write(os.path.join(directory, "summary.md"), summary)
        load_of = loads(outcomes, reference_of)
        for kind, names in PLOTS.items():
            plots = [new_files.temporary(os.path.join(directory, name)) for name in names]
            try:
                if not plot_ratios(comparisons, study.merged, study.reference, title, plots,
                                   load_of if kind == "load" else None, study.schemes):
                    new_files.forget(plots)   # nothing to draw: the old plots stay
            except ImportError:
                sys.stderr.write("tt-study: no plot: matplotlib is missing "
                                 "(Debian package python3-matplotlib)\n")
                new_files.forget(plots)
                break
        write_report(new_files, directory, summary)
        new_files.commit()
    return summary


def description(parser: argparse.ArgumentParser, args: argparse.Namespace,
                matrix: Sequence[Setting]) -> str:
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


def reference_words(reference: str) -> str:
    if reference == NO_TABLE:
        return "the run without a table (same depth)"
    parts = reference.split("/")
    size = f"2^{parts[2]} entries" if len(parts) == 3 else "the same size"
    return (f"{parts[0]}, {parts[1]} level{'s' if parts[1] == '2' else ''}, {size}, "
            "same depth and switches")


def study_metadata(groups: Sequence[Group], out: str) -> list[tuple[str, str]]:
    """The summary's metadata: what made the results, without the date; the
    engine's commit as the study's start found it."""
    inputs = groups[0].inputs
    keys = ", ".join(("" if group.seed is None else f"seed {group.seed} ")
                     + group.inputs.random_tab_hash for group in groups)
    commit = read_manifest(out).engine_commit if os.path.isfile(
        os.path.join(out, MANIFEST_FILE)) else None
    return [("engine commit", commit or engine_commit(inputs.engine)),
            ("engine binary sha256", inputs.engine_hash),
            (f"key file{'s' if len(groups) > 1 else ''} sha256", keys)]


def study_phases(args: argparse.Namespace, out: str) -> dict[str, str]:
    """The positions' phase labels, from the copy the study made of the
    position file (or the file itself, for a study made before the copy)."""
    if not args.positions:
        return {}
    copy = os.path.join(out, INPUTS_FOLDER, "positions", os.path.basename(args.positions))
    try:
        return phases_of(copy if os.path.isfile(copy) else args.positions)
    except SettingsError:
        return {}


def finish(parser: argparse.ArgumentParser, args: argparse.Namespace, out: str,
           matrix: Sequence[Setting], reference_of: ReferenceOf,
           merged: Sequence[tuple[str, int]], groups: Sequence[Group],
           results: Sequence[Optional[RunResult]], new_files: NewFiles,
           schemes: Sequence[str] = ()) -> tuple[Optional[str], list[tuple[Inputs, Run]]]:
    """Writes the outputs of the runs that finished to `out`; the summary of
    a partial study opens with what is missing; `schemes` are the engine's,
    in its order. Returns (summary, or None
    when no run finished, missing (inputs, run) tasks)."""
    tasks = tasks_of(groups)
    missing = [task for task, result in zip(tasks, results) if result is None]
    outcomes, position = [], 0
    for group in groups:
        finished = results[position:position + len(group.runs)]
        position += len(group.runs)
        outcomes += outcomes_of([result for result in finished if result], group.seed)
    if not outcomes:
        return None, missing
    text = description(parser, args, matrix)
    if missing:
        shown = labels_of(matrix)
        named = [f"{run.game} {run.setting.label(shown)}" for _, run in missing]
        if len(named) > MISSING_NAMED:
            named[MISSING_NAMED:] = [f"and {len(named) - MISSING_NAMED} more"]
        text = (f"**Partial study: {len(missing)} of {len(tasks)} runs are missing** "
                "(failed or not run), so settings may cover different games: "
                + "; ".join(named) + ". Run the same command again to run only these.\n\n"
                + text)
    study = StudyText(description=text, reference=reference_words(args.reference),
                      unit="position" if args.positions else "game",
                      merged=merged, keys=[group.seed for group in groups],
                      metadata=study_metadata(groups, out), phases=study_phases(args, out),
                      schemes=schemes)
    return write_outputs(out, outcomes, reference_of, study, new_files), missing
