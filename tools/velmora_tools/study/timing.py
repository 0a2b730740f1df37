"""--time-reps N: every run of the study again N times with the engine
printing each search's own CPU time (-searchTime 1), and timing.md, the
time ratios beside the node ratios.

The repeats go round by round, and within a round game by game with every
setting of the game one after another, so that a slower phase of the machine
falls on all settings alike; no more engines run at once than there are
cores. Per unit the searches' CPU times are summed, the median over the
repeats is taken, and the ratio to the reference's median is summed up as
the nodes are (stats.compare, Holm's correction over the summary's
comparisons). timing.md, unlike summary.md, changes from run to run."""

import statistics
from collections import OrderedDict
from collections.abc import Sequence
from dataclasses import replace

from . import stats
from .report import (DIGITS, Comparisons, Judged, Labels, _markdown_table, holm_text,
                     interval_text, varying_fields)
from .runs import execute_all
from .settings import ReferenceOf, Run, Setting

# {(setting, unit): [CPU seconds of the unit's searches, per round]}.
Times = dict[tuple[Setting, str], list[float]]


def timed_runs(runs: list[Run], repeats: int) -> list[tuple[int, Run]]:
    """(round, run) in the order they are started: round by round, unit by
    unit, the settings of a unit together."""
    units = list(OrderedDict.fromkeys(run.game for run in runs))
    ordered = [run for unit in units for run in runs if run.game == unit]
    return [(number, replace(run, setting=replace(run.setting, search_time=1)))
            for number in range(repeats) for run in ordered]


def run_timed(engine: str, random_tab: str, runs: list[Run], repeats: int, jobs: int,
              timeout: float, scratch: str) -> Times:
    """{(setting, unit): [CPU seconds of the unit's searches, per round]},
    the setting as the study names it (without -searchTime)."""
    planned = timed_runs(runs, repeats)
    results = execute_all(engine, random_tab, [run for _, run in planned], jobs, timeout,
                          scratch)
    times: Times = {}
    for (_, run), result in zip(planned, results):
        missing = [r["move"] for r in result.records if r.get("cpu_seconds") is None]
        if missing:
            raise ValueError(f"{run.game}: the engine printed no CPU time (-searchTime 1)")
        times.setdefault((replace(run.setting, search_time=0), run.game), []).append(
            sum(r["cpu_seconds"] for r in result.records))
    return times


def time_comparisons(times: Times, reference_of: ReferenceOf) -> dict[Setting, stats.Comparison]:
    """Setting -> stats.Comparison of its per-unit median-time ratios."""
    medians = {key: statistics.median(values) for key, values in times.items()}
    settings = list(OrderedDict.fromkeys(setting for setting, _ in medians))
    units = list(OrderedDict.fromkeys(unit for _, unit in medians))
    found: dict[Setting, stats.Comparison] = OrderedDict()
    for setting in settings:
        reference = reference_of(setting)
        if reference is None or reference == setting:
            continue
        ratios = [medians[(setting, u)] / medians[(reference, u)] for u in units
                  if (setting, u) in medians and (reference, u) in medians
                  and medians[(reference, u)] > 0 and medians[(setting, u)] > 0]
        if ratios:
            found[setting] = stats.compare(ratios)
    return found


class _Judged:
    """A time comparison with its Holm verdict, as holm_text reads it."""

    def __init__(self, result: stats.Comparison, holm: bool) -> None:
        self.result, self.holm = result, holm


def _direction(judged: Judged, words: tuple[str, str]) -> str:
    text = holm_text(judged)
    return {"fewer nodes": words[0], "more nodes": words[1]}.get(text, text)


def timing_markdown(times: Times, reference_of: ReferenceOf, node_comparisons: Comparisons,
                    merged: Sequence[tuple[str, int]], repeats: int, jobs: int,
                    unit: str) -> str:
    found = time_comparisons(times, reference_of)
    judged = {s: _Judged(r, h) for (s, r), h in
              zip(found.items(), stats.holm([r.p for r in found.values()]))}
    # Every setting found has its reference.
    references = [reference for reference in map(reference_of, found) if reference is not None]
    labels = Labels(varying_fields(list(found) + references), merged)
    rows = []
    for setting, j in judged.items():
        time_word = _direction(j, ("faster", "slower"))
        nodes = node_comparisons.get(setting)
        node_word = _direction(nodes, ("fewer nodes", "more nodes")) if nodes else "-"
        agree = ((time_word == "faster") == (node_word == "fewer nodes")
                 and (time_word == "slower") == (node_word == "more nodes"))
        r = j.result
        rows.append([labels.setting(setting), f"{r.mean:.{DIGITS}f}", interval_text(r),
                     f"{r.better}/{r.units}", f"{r.worse}/{r.units}", time_word,
                     f"{nodes.result.mean:.{DIGITS}f}" if nodes else "-", node_word,
                     "agree" if agree else "disagree"])
    lines = ["# Transposition-table study: CPU time", "",
             f"Every run of the study repeated {repeats} times with the engine printing each "
             "search's own CPU time (-searchTime 1: the thread's CPU clock around the search, "
             "start-up and table clearing left out), round by round with the settings of a "
             f"{unit} one after another, at most {jobs} engines at once (no more than the "
             f"cores). Per {unit} the searches' times are summed, the median over the repeats "
             f"is divided by the reference's; the ratio is the geometric mean over the "
             f"{unit}s with a 95 % t interval, and Holm's correction runs over all "
             f"{len(found)} time comparisons. Below 1: faster than the reference. "
             "These figures change from run to run; summary.md holds none of them.", "",
             "## Time against nodes", ""]
    lines += _markdown_table(["setting", "time ratio", "95 % interval", "faster in",
                              "slower in", "time (Holm)", "node ratio", "nodes (Holm)",
                              "time and nodes"], rows)
    return "\n".join(lines) + "\n"
