"""The study's output folder: results.csv, ratios.csv, summary.md and the
plot (nodes.png, nodes.svg), each written whole or not at all."""

import os
import sys

from .files import write_atomically
from .plot import plot_ratios
from .report import (Outcome, StudyText, compare_all, outcomes_of, ratios_csv,
                     results_csv, summary_markdown, varying_fields)

__all__ = ["Outcome", "StudyText", "labels_of", "outcomes_of", "write_outputs"]

PLOT_NAMES = ["nodes.png", "nodes.svg"]


def labels_of(matrix):
    """The setting fields worth naming in progress lines."""
    return varying_fields(matrix)


def write_outputs(directory, outcomes, reference_of, study):
    """Writes every output for these outcomes; returns the summary's text."""
    os.makedirs(directory, exist_ok=True)
    comparisons = compare_all(outcomes, reference_of)
    summary = summary_markdown(outcomes, reference_of, study)
    write_atomically(os.path.join(directory, "results.csv"), results_csv(outcomes))
    write_atomically(os.path.join(directory, "ratios.csv"), ratios_csv(comparisons))
    write_atomically(os.path.join(directory, "summary.md"), summary)
    units = len({outcome.unit for outcome in outcomes})
    searches = sum(len(outcome.records) for outcome in outcomes
                   if outcome.setting == outcomes[0].setting and outcome.key == outcomes[0].key)
    title = f"{units} {study.unit}{'s' if units > 1 else ''}, {searches} searches"
    # Drawn to temporary names first, so that a failed plot leaves the old ones.
    temporary = [os.path.join(directory, "." + name + ".new" + os.path.splitext(name)[1])
                 for name in PLOT_NAMES]
    try:
        if plot_ratios(comparisons, study.merged, study.reference, title, temporary):
            for path, name in zip(temporary, PLOT_NAMES):
                os.replace(path, os.path.join(directory, name))
    except ImportError:
        sys.stderr.write("tt-study: no plot: matplotlib is missing "
                         "(Debian package python3-matplotlib)\n")
    finally:
        for path in temporary:
            if os.path.exists(path):
                os.unlink(path)
    return summary

