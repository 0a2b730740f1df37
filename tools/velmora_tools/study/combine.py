"""tt-study combine: studies of the same games at different depths side by
side, to show how the order of the settings moves with depth.

Each study is read back from its folder as remake reads it (the command in
summary.md, results.csv or results.csv.xz), and every setting is compared
with its reference inside its own study, with that study's Holm family and
key files. For each table size and each value of the other varying fields
(the ageing, say) order.md ranks the settings at every depth, the reference
(ratio 1) among them, and order.png / order.svg draw each setting's ratio
against depth, with the load of that size at that depth under the axis."""

import argparse
import os
import sys
from collections import OrderedDict
from collections.abc import Sequence
from dataclasses import dataclass
from typing import Any, Optional

from .. import checkout
from ..files import NewFiles
from .plan import ShippedStudy
from .plot import DODGE, LEVEL_LINES, _matplotlib, scheme_style
from .report import (DIGITS, Labels, SettingComparison, _markdown_table, compare_all,
                     field_text, grid_mark, interval_text, load_text, loads,
                     varying_fields)
from .request import EXIT_RUN_FAILED, bad_settings, outputs_as_they_were, writing_outputs
from .settings import Setting, SettingsError

ORDER_FILES = ("order.md", "order.png", "order.svg")
# A setting's curve is told apart by these; every other field that varies
# (the ageing, a node limit, a switch) makes a row of panels of its own.
CURVE_FIELDS = ("scheme", "levels", "bucket", "check_bits", "age_weight")


@dataclass
class Place:
    """One setting at one depth: its comparison (None for a reference),
    the load of its size there and its rank among the settings there."""
    comparison: Optional[SettingComparison]
    load: Optional[float]
    rank: int = 0

    @property
    def mean(self) -> float:
        return 1.0 if self.comparison is None else self.comparison.result.mean


@dataclass
class Combined:
    """Every setting of the studies, its depth taken out, by panel:
    panel (the other fields and the size) -> curve -> depth -> place."""
    panels: dict[tuple[Any, ...], dict[Setting, dict[int, Place]]]
    panel_fields: list[str]
    depths: list[int]
    labels: Labels
    schemes: Sequence[str]
    units: int
    unit: str
    keys: int


def curve_of(setting: Setting) -> Setting:
    """The setting without what the figure puts on its axes and panels."""
    return Setting(**{name: getattr(setting, name) for name in CURVE_FIELDS})


def combine(studies: Sequence[ShippedStudy]) -> Combined:
    """The settings of studies over the same units at their depths; refuses
    studies over other units, of another kind, or that repeat a depth."""
    if not studies:
        raise SettingsError("no study to combine")
    units = [sorted({o.unit for o in study.outcomes}) for study in studies]
    kinds = {bool(study.args.positions) for study in studies}
    if len(kinds) > 1:
        raise SettingsError("a game study and a position study cannot be combined")
    for study, its_units in zip(studies[1:], units[1:]):
        if its_units != units[0]:
            raise SettingsError(f"{study.folder} covers other "
                                f"{'positions' if study.args.positions else 'games'} "
                                f"than {studies[0].folder}")
    places: dict[Setting, Place] = OrderedDict()
    merged: list[tuple[str, int]] = []
    for study in studies:
        comparisons = compare_all(study.outcomes, study.reference_of)
        load_of = loads(study.outcomes, study.reference_of)
        merged += [pair for pair in study.checked.merged if pair not in merged]
        for setting in OrderedDict.fromkeys(o.setting for o in study.outcomes):
            if not setting.table_on or setting.depth is None:
                continue
            if setting in places:
                raise SettingsError(f"{study.folder} repeats depth {setting.depth} "
                                    "of another study")
            places[setting] = Place(comparisons.get(setting), load_of.get(setting))
    settings = list(places)
    names = varying_fields(settings)
    panel_fields = [n for n in names if n not in CURVE_FIELDS + ("bits", "depth")] + ["bits"]
    panels: dict[tuple[Any, ...], dict[Setting, dict[int, Place]]] = OrderedDict()
    for setting, place in places.items():
        panel = tuple(getattr(setting, n) for n in panel_fields)
        assert setting.depth is not None
        panels.setdefault(panel, OrderedDict()).setdefault(curve_of(setting), {})[
            setting.depth] = place
    depths = sorted({s.depth for s in settings if s.depth is not None})
    for curves in panels.values():
        for depth in depths:
            # Equal ratios share a place: settings that store alike, or a
            # depth too shallow for the table to matter.
            at_depth = [c[depth] for c in curves.values() if depth in c]
            for place in at_depth:
                place.rank = 1 + sum(1 for other in at_depth if other.mean < place.mean)
    keys = max(len({o.key for o in study.outcomes}) for study in studies)
    return Combined(panels, panel_fields, depths,
                    Labels([n for n in names if n in CURVE_FIELDS], merged),
                    studies[0].checked.schemes.names, len(units[0]),
                    "position" if studies[0].args.positions else "game", keys)


def panel_title(combined: Combined, panel: tuple[Any, ...]) -> str:
    parts = [f"2^{value}" if name == "bits" else field_text(name, value)
             for name, value in zip(combined.panel_fields, panel)]
    return ", ".join(parts)


def curve_label(combined: Combined, curve: Setting) -> str:
    levels = curve.levels
    text = f"{combined.labels.scheme(curve)}, {levels} level{'s' if levels == 2 else ''}"
    others = [field_text(n, getattr(curve, n)) for n in combined.labels.names
              if n not in ("scheme", "levels") and getattr(curve, n) is not None]
    return ", ".join([text] + others)


def cell(place: Optional[Place]) -> str:
    """The grid's cell of the study's own summary, its place in front."""
    if place is None:
        return "-"
    comparison = place.comparison
    if comparison is None:
        return f"#{place.rank} reference"
    return (f"#{place.rank} {comparison.result.mean:.{DIGITS}f}{grid_mark(comparison)} "
            f"({interval_text(comparison.result)})")


def panel_load(curves: dict[Setting, dict[int, Place]], depth: int) -> Optional[float]:
    """The load of a panel's size at a depth: its settings share one
    reference there, so they share its load."""
    found = [c[depth].load for c in curves.values() if depth in c and c[depth].load is not None]
    return found[0] if found else None


def order_markdown(combined: Combined, folders: Sequence[str]) -> str:
    depths = combined.depths
    lines = ["# The settings' order by depth", "",
             f"Studies: {', '.join(f'`{f}`' for f in folders)}; {combined.units} "
             f"{combined.unit}s, depths {', '.join(map(str, depths))}, "
             f"{combined.keys} key file{'s' if combined.keys > 1 else ''}.", "",
             "Each setting against its reference in its own study (the ratio is the "
             "geometric mean of the per-unit node ratios, with its 95 % interval), and its "
             "place among the settings of the same size at that depth, #1 needing the "
             "fewest nodes, the reference (ratio 1) counted. An asterisk marks an interval "
             "that contains 1, a dagger a difference that fails Holm's correction over its "
             "study's comparisons, a tilde one within key noise: only unmarked differences "
             "are findings. The load is the table's entries over the reference's mean "
             "stores per search.", ""]
    for panel, curves in combined.panels.items():
        lines += [f"## {panel_title(combined, panel)}", ""]
        headers = ["setting"] + [f"depth {d}" for d in depths]
        load_row = ["load"] + [load_text(panel_load(curves, depth)) for depth in depths]
        rows = [load_row] + [[curve_label(combined, curve)] + [cell(places.get(d))
                                                               for d in depths]
                             for curve, places in curves.items()]
        lines += _markdown_table(headers, rows) + [""]
    return "\n".join(lines)


def plot_order(combined: Combined, paths: Sequence[str]) -> None:
    """A panel per table size (columns) and other varying field (rows): each
    setting's ratio against depth with its interval, filled markers for the
    findings, hollow ones for the rest."""
    pyplot = _matplotlib()
    sizes = list(OrderedDict.fromkeys(panel[-1] for panel in combined.panels))
    rows = list(OrderedDict.fromkeys(panel[:-1] for panel in combined.panels))
    figure, axes = pyplot.subplots(len(rows), len(sizes), squeeze=False,
                                   figsize=(3.6 * len(sizes) + 3.4, 3.8 * len(rows) + 0.8))
    curves = list(OrderedDict.fromkeys(c for panel in combined.panels.values() for c in panel))
    handles: dict[str, Any] = OrderedDict()
    depths = combined.depths
    for panel, places_of in combined.panels.items():
        axis = axes[rows.index(panel[:-1])][sizes.index(panel[-1])]
        references = [curve_label(combined, c) for c, places in places_of.items()
                      if all(p.comparison is None for p in places.values())]
        handles.setdefault(f"reference: {' / '.join(references) or 'another setting'} (= 1)",
                           axis.axhline(1.0, color="#555555", linewidth=1.2, zorder=1))
        for number, curve in enumerate(curves):
            places = places_of.get(curve)
            if not places or all(p.comparison is None for p in places.values()):
                continue
            colour, marker = scheme_style(curve.scheme, combined.schemes)
            offset = DODGE * (number / max(len(curves) - 1, 1) - 0.5)
            points = [(depths.index(d) + offset, places[d]) for d in depths if d in places]
            label = curve_label(combined, curve)
            line, = axis.plot([x for x, _ in points], [p.mean for _, p in points],
                              color=colour, linestyle=LEVEL_LINES[curve.levels or 1][0],
                              linewidth=1.3, zorder=2, label=label)
            handles.setdefault(label, line)
            for x, place in points:
                comparison = place.comparison
                if comparison is None:
                    continue
                result = comparison.result
                low = result.low if result.low is not None else result.mean
                high = result.high if result.high is not None else result.mean
                axis.errorbar([x], [result.mean], yerr=[[result.mean - low], [high - result.mean]],
                              color=colour, marker=marker, markersize=5, capsize=3,
                              elinewidth=1.0, markeredgecolor=colour, zorder=3,
                              fillstyle="full" if comparison.finding else "none")
        ticks = [f"{depth}\nload {load_text(panel_load(places_of, depth))}" for depth in depths]
        axis.set_xticks(range(len(depths)), ticks)
        axis.set_xlim(-0.5, len(depths) - 0.5)
        axis.set_title(panel_title(combined, panel), fontsize=10)
        axis.set_xlabel("depth")
        axis.set_ylabel("nodes / reference's nodes")
        axis.grid(True, color="#e5e5e5", linewidth=0.8)
        axis.set_axisbelow(True)
    for row in axes:
        for axis in row:
            if not axis.has_data():
                axis.set_visible(False)
    figure.suptitle(f"The settings' order by depth: {combined.units} {combined.unit}s, "
                    f"{combined.keys} key file{'s' if combined.keys > 1 else ''}\n"
                    "filled: differences that survive Holm's correction and key noise; "
                    "bars: 95 % interval", fontsize=11)
    figure.legend(list(handles.values()), list(handles.keys()), loc="upper left",
                  bbox_to_anchor=(1.0, 0.9), frameon=False, fontsize=9)
    figure.tight_layout(rect=(0, 0, 1, 0.9))
    for path in paths:
        figure.savefig(path, bbox_inches="tight", dpi=110,
                       metadata={"Date": None} if path.endswith(".svg") else None)
    pyplot.close(figure)


def combine_main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(
        prog="tt-study combine",
        description="Lay studies of the same games (or positions) at different depths "
        "side by side: order.md ranks every setting at each depth for each table size, "
        "order.png and order.svg draw each setting's ratio to its reference against "
        "depth. Each study is read from its summary.md's command and its results.csv "
        "(or results.csv.xz), as remake reads it; the engine (--engine) is asked only "
        "for its limits and schemes.")
    parser.add_argument("folders", metavar="DIR", nargs="+", help="the studies' folders")
    parser.add_argument("--out", required=True, help="folder for order.md and the figure")
    parser.add_argument("--engine", default=checkout.DEFAULT_ENGINE)
    options = parser.parse_args(argv)

    def write_order(scratch: str, new_files: NewFiles) -> int:
        try:
            combined = combine([ShippedStudy(folder, options.engine, scratch)
                                for folder in options.folders])
        except (OSError, SettingsError) as error:
            bad_settings(parser, "tt-study combine", error)
        text = order_markdown(combined, options.folders)
        try:
            with new_files:
                new_files.write(os.path.join(options.out, "order.md"), text)
                plot_order(combined, [new_files.temporary(os.path.join(options.out, name))
                                      for name in ORDER_FILES[1:]])
                new_files.commit()
        except ImportError:
            sys.stderr.write("tt-study combine: no figure: matplotlib is missing "
                             "(Debian package python3-matplotlib)\n")
            return EXIT_RUN_FAILED
        sys.stdout.write(text)
        return 0
    return writing_outputs("tt-study combine", options.out, write_order, outputs_as_they_were)
