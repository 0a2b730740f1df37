"""The study's plot: nodes relative to the reference against table size,
written as PNG and SVG with matplotlib (Debian package python3-matplotlib).

One panel per depth, node limit and ageing value; in a panel one curve per
scheme (colour and marker) and level (line style), with the 95 % intervals
as error bars. Settings that vary besides those get line styles of their own
and hollow markers. The legend sits outside the axes, so nothing is drawn
over the curves."""

import math
from collections import OrderedDict

from .report import GROUP_FIELDS, Labels, field_text, varying_fields
from .settings import Setting

# Colour-blind safe colours (Okabe and Ito) and a marker per scheme.
SCHEME_STYLE = {"new": ("#0072b2", "o"), "old": ("#d55e00", "v"), "deep": ("#009e73", "s"),
                "big1": ("#cc79a7", "D"), "bigAll": ("#e69f00", "^"),
                # The bucket policies: the rest of that palette, then Tol's wine and green.
                "shallowest": ("#56b4e9", "<"), "smallest": ("#882255", "P"),
                "agedDepth": ("#117733", ">"), "alwaysDepth": ("#000000", "h")}
# Line styles by level, then by the variant of the other varying fields.
LEVEL_LINES = {1: ["-", ":", (0, (1, 1)), (0, (5, 1))],
               2: ["--", "-.", (0, (3, 1, 1, 1, 1, 1)), (0, (8, 3))]}
# Curves of one size are spread sideways over this part of the smallest size
# step, so that their error bars do not cover each other.
DODGE = 0.4


def _matplotlib():
    import matplotlib
    matplotlib.use("Agg")
    # Plain text keeps the SVG the same from run to run.
    matplotlib.rcParams["svg.hashsalt"] = "tt-study"
    matplotlib.rcParams["svg.fonttype"] = "none"
    import matplotlib.pyplot as pyplot
    return pyplot


def plot_ratios(comparisons, merged, reference_text, title, paths):
    """Draws the comparisons (report.compare_all) of table settings and
    saves one file per path (the format from its extension)."""
    pyplot = _matplotlib()
    table = [s for s in comparisons if s.table_on]
    if not table:
        return False
    names = varying_fields(table + [c.reference for c in comparisons.values()
                                    if c.reference is not None and c.reference.table_on])
    labels = Labels(names, merged)
    group_names = [n for n in GROUP_FIELDS if n in names]
    variant_names = [n for n in names if n not in ["scheme", "levels", "bits"] + group_names]
    groups = list(OrderedDict.fromkeys(tuple(getattr(s, n) for n in group_names)
                                       for s in table))
    variants = list(OrderedDict.fromkeys(tuple(getattr(s, n) for n in variant_names)
                                         for s in table))
    curves = list(OrderedDict.fromkeys((s.scheme, s.levels, tuple(getattr(s, n) for n in
                                                                   variant_names))
                                       for s in table))
    columns = min(len(groups), 2)
    rows = math.ceil(len(groups) / columns)
    figure, axes = pyplot.subplots(rows, columns, figsize=(6.4 * columns + 3.2, 4.4 * rows + 0.8),
                                   squeeze=False, sharey=True)
    bits = sorted({s.bits for s in table})
    spread = DODGE * min((b - a for a, b in zip(bits, bits[1:])), default=1)
    handles = OrderedDict()
    for index, group in enumerate(groups):
        axis = axes[index // columns][index % columns]
        reference_line = axis.axhline(1.0, color="#555555", linewidth=1.2, zorder=1)
        handles.setdefault("reference (= 1)", reference_line)
        for number, (scheme, levels, variant) in enumerate(curves):
            points = [(s.bits, comparisons[s].result) for s in table
                      if (s.scheme, s.levels) == (scheme, levels)
                      and tuple(getattr(s, n) for n in variant_names) == variant
                      and tuple(getattr(s, n) for n in group_names) == group]
            if not points:
                continue
            points.sort(key=lambda point: point[0])
            colour, marker = SCHEME_STYLE.get(scheme, ("#000000", "x"))
            variant_index = variants.index(variant)
            style = LEVEL_LINES[levels][variant_index % len(LEVEL_LINES[levels])]
            offset = spread * (number / max(len(curves) - 1, 1) - 0.5)
            xs = [b + offset for b, _ in points]
            ys = [r.mean for _, r in points]
            below = [r.mean - (r.low if r.low is not None else r.mean) for _, r in points]
            above = [(r.high if r.high is not None else r.mean) - r.mean for _, r in points]
            label = (f"{labels.scheme(Setting(scheme=scheme, levels=levels))}, "
                     f"{levels} level{'s' if levels == 2 else ''}")
            if variant_names:
                label += " (" + ", ".join(field_text(n, v) for n, v in
                                          zip(variant_names, variant)) + ")"
            container = axis.errorbar(
                xs, ys, yerr=[below, above], color=colour, linestyle=style, linewidth=1.6,
                marker=marker, markersize=6, capsize=3, elinewidth=1,
                markerfacecolor=colour if variant_index == 0 else "white",
                markeredgecolor=colour, label=label, zorder=2)
            handles.setdefault(label, container)
        axis.set_xticks(bits, [f"2^{b}" for b in bits])
        margin = spread / 2 + 0.3 * spread / DODGE
        axis.set_xlim(bits[0] - margin, bits[-1] + margin)
        axis.grid(True, color="#e5e5e5", linewidth=0.8)
        axis.set_axisbelow(True)
        heading = ", ".join(field_text(n, v) for n, v in zip(group_names, group))
        if heading:
            axis.set_title(heading, fontsize=11)
        axis.set_xlabel("table size in entries (log2)")
        if index % columns == 0:
            axis.set_ylabel("nodes / reference's nodes")
    for index in range(len(groups), rows * columns):
        axes[index // columns][index % columns].set_visible(False)
    figure.suptitle(f"{title}\nreference: {reference_text}", fontsize=12)
    figure.legend(list(handles.values()), list(handles.keys()), loc="upper left",
                  bbox_to_anchor=(1.0, 0.93), frameon=False, fontsize=9,
                  title="scheme, levels (bars: 95 % interval)", title_fontsize=9)
    figure.tight_layout(rect=(0, 0, 1, 0.93))
    for path in paths:
        figure.savefig(path, bbox_inches="tight", dpi=110,
                       metadata={"Date": None} if path.endswith(".svg") else None)
    pyplot.close(figure)
    return True
