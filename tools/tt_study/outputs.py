"""The study's output folder: results.csv, ratios.csv, summary.md and the
plot (nodes.png, nodes.svg), all written under temporary names and renamed
into place together: every one is old or every one is new."""

import os
import sys

from .files import NewFiles
from .plot import plot_ratios
from .report import (Outcome, StudyText, compare_all, outcomes_of, ratios_csv,
                     results_csv, summary_markdown, varying_fields)

__all__ = ["Outcome", "StudyText", "labels_of", "outcomes_of", "write_outputs"]

PLOT_NAMES = ["nodes.png", "nodes.svg"]


def labels_of(matrix):
    """The setting fields worth naming in progress lines."""
    return varying_fields(matrix)


def write_outputs(directory, outcomes, reference_of, study, new_files=None):
    """Writes every output for these outcomes; returns the summary's text.
    On any failure the outputs are left as they were. `new_files`
    (files.NewFiles) tells afterwards whether they were replaced."""
    new_files = new_files or NewFiles()
    os.makedirs(directory, exist_ok=True)
    comparisons = compare_all(outcomes, reference_of)
    summary = summary_markdown(outcomes, reference_of, study)
    units = len({outcome.unit for outcome in outcomes})
    searches = sum(len(outcome.records) for outcome in outcomes
                   if outcome.setting == outcomes[0].setting and outcome.key == outcomes[0].key)
    title = f"{units} {study.unit}{'s' if units > 1 else ''}, {searches} searches"
    with new_files:
        new_files.write(os.path.join(directory, "results.csv"), results_csv(outcomes))
        new_files.write(os.path.join(directory, "ratios.csv"), ratios_csv(comparisons))
        new_files.write(os.path.join(directory, "summary.md"), summary)
        try:
            plots = [new_files.temporary(os.path.join(directory, name)) for name in PLOT_NAMES]
            if not plot_ratios(comparisons, study.merged, study.reference, title, plots):
                new_files.forget(plots)   # nothing to draw: the old plots stay
        except ImportError:
            sys.stderr.write("tt-study: no plot: matplotlib is missing "
                             "(Debian package python3-matplotlib)\n")
            new_files.forget(plots)
        new_files.commit()
    return summary
