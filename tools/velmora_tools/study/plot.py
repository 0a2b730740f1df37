"""The study's plots: nodes relative to the reference against table size
(nodes.png, nodes.svg) and against the load (load.png, load.svg), written
with matplotlib (Debian package python3-matplotlib).

Against size: one panel per depth, node limit and ageing value; against
load, whose point is to lay depths over one another, one panel per node
limit and ageing value, the depth telling curves apart. In a panel one curve
per scheme (colour and marker) and level (line style), with the 95 %
intervals as capped error bars drawn over the markers; settings that vary
besides those (a bucket size, a depth) get dashes and marker fillings of
their own; curves of one size are spread sideways, so that curves with the
same points (two policies that store alike) lie side by side. With several
key files each
key file's own ratio is a small grey point beside the pooled one. Every
panel has its own y axis. The legend sits outside the axes."""

import math
from collections import OrderedDict
from collections.abc import Iterable, Sequence
from typing import Any, Optional

from .report import Comparisons, GROUP_FIELDS, Labels, field_text, varying_fields
from .settings import Setting

# Colour-blind safe colours (Okabe and Ito, then Tol's wine and green) and a
# marker per scheme, in the order in which the engine names its schemes; a
# scheme past them, or not named, is drawn in black with crosses.
SCHEME_STYLES = [("#0072b2", "o"), ("#d55e00", "v"), ("#009e73", "s"), ("#cc79a7", "D"),
                 ("#e69f00", "^"), ("#56b4e9", "<"), ("#882255", "P"), ("#117733", ">"),
                 ("#000000", "h")]
OTHER_STYLE = ("#000000", "x")
# Line styles by level, then by the variant of the other varying fields; and
# marker fillings by variant, so that variants differ also where lines are short.
LEVEL_LINES = {1: ["-", (0, (1, 1.5)), (0, (6, 2)), (0, (4, 1.5, 1, 1.5))],
               2: ["--", "-.", (0, (2, 3)), (0, (10, 2, 2, 2))]}
FILLINGS = ["full", "none", "top", "bottom", "left", "right"]
# Curves of one size are spread sideways over this part of the smallest size
# step, so that their error bars do not cover each other.
DODGE = 0.4


def scheme_style(scheme: str, schemes: Sequence[str]) -> tuple[str, str]:
    """The colour and marker of a scheme's curves."""
    index = list(schemes).index(scheme) if scheme in schemes else len(SCHEME_STYLES)
    return SCHEME_STYLES[index] if index < len(SCHEME_STYLES) else OTHER_STYLE


def _matplotlib() -> Any:
    import matplotlib
    matplotlib.use("Agg")
    # Plain text keeps the SVG the same from run to run.
    matplotlib.rcParams["svg.hashsalt"] = "tt-study"
    matplotlib.rcParams["svg.fonttype"] = "none"
    import matplotlib.pyplot as pyplot
    return pyplot


def plot_ratios(comparisons: Comparisons, merged: Iterable[tuple[str, int]],
                reference_text: str, title: str, paths: Sequence[str],
                loads: Optional[dict[Setting, float]] = None,
                schemes: Sequence[str] = ()) -> bool:
    """Draws the comparisons (report.compare_all) of table settings and
    saves one file per path (the format from its extension): against table
    size, or against the load when `loads` (setting -> load) is given; each
    scheme in its colour by its place among the engine's `schemes`.
    Returns False when there is nothing to draw."""
    pyplot = _matplotlib()
    table = [s for s in comparisons if s.table_on and (loads is None or s in loads)]
    if not table:
        return False
    names = varying_fields(table + [c.reference for c in comparisons.values()
                                    if c.reference is not None and c.reference.table_on])
    labels = Labels(names, merged)
    group_names = [n for n in GROUP_FIELDS if n in names and not (loads and n == "depth")]
    variant_names = [n for n in names if n not in ["scheme", "levels", "bits"] + group_names]
    if loads is not None and "bits" in variant_names:
        variant_names.remove("bits")

    def position(setting: Setting) -> float:
        if loads is not None:
            return math.log2(loads[setting])
        assert setting.bits is not None   # a table's size
        return setting.bits

    groups = list(OrderedDict.fromkeys(tuple(getattr(s, n) for n in group_names)
                                       for s in table))
    variants = list(OrderedDict.fromkeys(tuple(getattr(s, n) for n in variant_names)
                                         for s in table))
    curves: dict[tuple[str, Optional[int], tuple[Any, ...]], list[Setting]] = OrderedDict()
    for s in table:
        curves.setdefault((s.scheme, s.levels, tuple(getattr(s, n) for n in variant_names)),
                          []).append(s)
    shown_curves = list(curves)
    columns = min(len(groups), 2)
    rows = math.ceil(len(groups) / columns)
    figure, axes = pyplot.subplots(rows, columns, figsize=(6.4 * columns + 3.6, 4.4 * rows + 0.8),
                                   squeeze=False)
    xs_all = sorted({position(s) for s in table})
    steps = [b - a for a, b in zip(xs_all, xs_all[1:]) if b - a > 1e-9]
    spread = DODGE * (min(steps) if loads is None and steps else 0.5)
    handles: dict[str, Any] = OrderedDict()
    for index, group in enumerate(groups):
        axis = axes[index // columns][index % columns]
        reference_line = axis.axhline(1.0, color="#555555", linewidth=1.2, zorder=1)
        handles.setdefault("reference (= 1)", reference_line)
        for number, curve in enumerate(shown_curves):
            scheme, levels, variant = curve
            points = sorted(((position(s), comparisons[s]) for s in curves[curve]
                             if tuple(getattr(s, n) for n in group_names) == group),
                            key=lambda point: point[0])
            if not points:
                continue
            colour, marker = scheme_style(scheme, schemes)
            variant_index = variants.index(variant)
            lines = LEVEL_LINES[levels or 1]
            style = lines[variant_index % len(lines)]
            offset = spread * (number / max(len(shown_curves) - 1, 1) - 0.5)
            xs = [x + offset for x, _ in points]
            results = [c.result for _, c in points]
            ys = [r.mean for r in results]
            below = [r.mean - (r.low if r.low is not None else r.mean) for r in results]
            above = [(r.high if r.high is not None else r.mean) - r.mean for r in results]
            label = (f"{labels.scheme(Setting(scheme=scheme, levels=levels))}, "
                     f"{levels} level{'s' if levels == 2 else ''}")
            if variant_names:
                label += " (" + ", ".join(field_text(n, v) for n, v in
                                          zip(variant_names, variant)) + ")"
            container = axis.errorbar(
                xs, ys, yerr=[below, above], color=colour, linestyle=style, linewidth=1.5,
                marker=marker, markersize=5, capsize=4, capthick=1.2, elinewidth=1.2,
                barsabove=True, fillstyle=FILLINGS[variant_index % len(FILLINGS)],
                markerfacecoloralt="white", markeredgecolor=colour, label=label, zorder=2)
            handles.setdefault(label, container)
            for x, (_, comparison) in zip(xs, points):
                keyed = [c.mean for c in comparison.per_key.values()]
                if keyed:
                    dots = axis.scatter([x + spread * 0.08] * len(keyed), keyed, s=9,
                                        color="#777777", marker="o", zorder=3, linewidths=0)
                    handles.setdefault("one key file's ratio", dots)
        if loads is None:
            bits = sorted({s.bits for s in table if s.bits is not None})
            axis.set_xticks(bits, [f"2^{b}" for b in bits])
            margin = spread / 2 + 0.3 * spread / DODGE
            axis.set_xlim(bits[0] - margin, bits[-1] + margin)
            axis.set_xlabel("table size in entries (log2)")
        else:
            ticks = range(math.floor(xs_all[0]), math.ceil(xs_all[-1]) + 1)
            axis.set_xticks(list(ticks), [f"2^{t}" for t in ticks])
            axis.set_xlabel("load: entries / the reference's stores per search (log2)")
        axis.grid(True, color="#e5e5e5", linewidth=0.8)
        axis.set_axisbelow(True)
        heading = ", ".join(field_text(n, v) for n, v in zip(group_names, group))
        if heading:
            axis.set_title(heading, fontsize=11)
        axis.set_ylabel("nodes / reference's nodes")
    for index in range(len(groups), rows * columns):
        axes[index // columns][index % columns].set_visible(False)
    if "one key file's ratio" in handles:   # last, after the curves
        handles["one key file's ratio"] = handles.pop("one key file's ratio")
    figure.suptitle(f"{title}\nreference: {reference_text}", fontsize=12)
    figure.legend(list(handles.values()), list(handles.keys()), loc="upper left",
                  bbox_to_anchor=(1.0, 0.93), frameon=False, fontsize=9,
                  title="setting (bars: 95 % interval)", title_fontsize=9)
    figure.tight_layout(rect=(0, 0, 1, 0.93))
    for path in paths:
        figure.savefig(path, bbox_inches="tight", dpi=110,
                       metadata={"Date": None} if path.endswith(".svg") else None)
    pyplot.close(figure)
    return True
