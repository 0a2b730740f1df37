"""tools/match as the xboard tests run it, and the faults that every one of
them reads from its summary."""

import json
import os
import subprocess
import sys

from conftest import TOOLS
from velmora_tools.gui import SKIP

MATCH = os.path.join(TOOLS, "match")
__all__ = ["SKIP", "match_faults", "run_match"]


def run_match(arguments, summary_path, **run_options):
    """Runs tools/match with `arguments`, its summary going to `summary_path`;
    returns the finished process and the summary, None unless it succeeded."""
    run = subprocess.run([sys.executable, MATCH, *arguments, "--json", summary_path],
                         **run_options)
    if run.returncode != 0:
        return run, None
    with open(summary_path) as source:
        return run, json.load(source)


def match_faults(summary, sanitized):
    """Illegal or refused moves, crashes, unfinished games, losses on time
    (not in the sanitizer build, whose clock says nothing about the engine's
    speed), a stalled xboard, and Velmora not playing both colours; as
    readable lines."""
    problems = []
    faults = ["illegal_moves", "refused_moves", "crashes", "unfinished"]
    if not sanitized:
        faults.append("time_losses")
    for name in faults:
        if summary[name]:
            problems.append(f"{name.replace('_', ' ')}: {summary[name]}")
    if summary["hung"]:
        problems.append("xboard stopped making progress")
    colours = sorted(game["velmora"] for game in summary["games"])
    if colours != ["black", "white"]:
        problems.append(f"Velmora's colours: {colours}")
    return problems
