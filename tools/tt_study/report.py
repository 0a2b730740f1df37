"""The study's outputs as text: results.csv, summary.md and nodes.svg."""

import csv
import io
import math
from collections import OrderedDict

from .parse import FIELDS
from .settings import NO_TABLE, SETTING_FIELDS

# Colours per scheme (colour-blind safe palette), dashes per level.
SCHEME_COLOURS = {"new": "#0072b2", "old": "#d55e00", "deep": "#009e73",
                  "big1": "#cc79a7", "bigAll": "#e69f00"}
EXTRA_COLOURS = ["#56b4e9", "#000000", "#f0e442", "#999999", "#882255", "#117733"]
LEVEL_DASHES = {1: "", 2: "8,5"}


# -- results.csv ----------------------------------------------------------

def results_csv(results, color):
    """One row per searched move and setting, settings first."""
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(["game", "color"] + SETTING_FIELDS + FIELDS + ["endgame_stop"])
    for result in results:
        values = result.run.setting.values()
        for record in result.records:
            writer.writerow([result.run.game, color]
                            + ["" if values[name] is None else values[name]
                               for name in SETTING_FIELDS]
                            + ["" if record[name] is None else record[name]
                               for name in FIELDS]
                            + [int(result.endgame_stop)])
    return buffer.getvalue()


# -- totals per setting ---------------------------------------------------

def totals_per_setting(results):
    """Sums over all games and searched moves, per setting, in matrix order."""
    totals = OrderedDict()
    for result in results:
        setting = result.run.setting
        entry = totals.setdefault(setting, {
            "searches": 0, "nodes": 0, "reads": 0, "hits": 0, "writes": 0,
            "fill_sum": 0.0, "seconds": 0.0, "illegal": 0, "games": 0})
        entry["games"] += 1
        for record in result.records:
            entry["searches"] += 1
            entry["nodes"] += record["nodes"]
            entry["seconds"] += record["seconds"]
            if setting.table_on:
                entry["reads"] += record["reads"]
                entry["hits"] += record["hits"]
                entry["writes"] += record["writes"]
                entry["fill_sum"] += record["fill_percent"]
                entry["illegal"] += record["illegal_table_moves"]
    return totals


def varying_fields(settings):
    """The setting fields that take more than one value in the matrix, with
    scheme, levels and bits always shown."""
    shown = ["scheme", "levels", "bits"]
    with_table = [s for s in settings if s.table_on]
    for name in SETTING_FIELDS:
        # Table switches mean nothing for a run without a table.
        group = settings if name in ("depth", "node_limit", "refs") else with_table
        if name not in shown and len({getattr(s, name) for s in group}) > 1:
            shown.append(name)
    return shown


def _extras(setting, names):
    return tuple(getattr(setting, name) for name in names
                 if name not in ("scheme", "levels", "bits"))


def _percent(part, whole):
    return f"{100.0 * part / whole:.1f}%" if whole else "-"


# -- summary.md -----------------------------------------------------------

def summary_markdown(results, description):
    totals = totals_per_setting(results)
    names = varying_fields(list(totals))
    best = min(entry["nodes"] for entry in totals.values())
    games = sorted({result.run.game for result in results})
    searches = {result.run.game: len(result.records) for result in results
                if result.run.setting == next(iter(totals))}
    lines = ["# Transposition-table study", "", description, "",
             "Games: " + ", ".join(f"{game} ({searches.get(game, '?')} searches)"
                                   for game in games) + ".", ""]

    headers = [name.replace("_", " ") for name in names] + [
        "total nodes", "relative", "hit rate", "mean fill", "seconds"]
    rows = []
    ordered = sorted(totals.items(), key=lambda item: (item[1]["nodes"],
                                                       list(totals).index(item[0])))
    for setting, entry in ordered:
        cells = []
        for name in names:
            value = getattr(setting, name)
            if name == "scheme" and value == NO_TABLE:
                value = "no table"
            cells.append("-" if value is None else str(value))
        table = setting.table_on
        cells += [str(entry["nodes"]), f"{entry['nodes'] / best:.3f}",
                  _percent(entry["hits"], entry["reads"]) if table else "-",
                  f"{entry['fill_sum'] / entry['searches']:.1f}%" if table else "-",
                  f"{entry['seconds']:.2f}"]
        rows.append(cells)
    lines += ["## All settings, fewest nodes first", "",
              "Total nodes over all searched moves of all games; relative to the "
              "best setting; hit rate = hits / reads over all searches; mean fill = "
              "the table's fill after each search, averaged; seconds = search time.",
              ""]
    lines += _markdown_table(headers, rows)
    lines += _size_comparison(totals, names)
    illegal = sum(entry["illegal"] for entry in totals.values())
    if illegal:
        lines += ["", f"Table moves rejected by the move check (key collisions): {illegal}."]
    return "\n".join(lines) + "\n"


def _size_comparison(totals, names):
    """Per table size: the totals of each scheme and level, the same relative
    to the best setting of that size, and two levels against one level.
    Skipped when the matrix has a single table size and organisation."""
    table_settings = [s for s in totals if s.table_on]
    bits = sorted({s.bits for s in table_settings})
    levels = sorted({s.levels for s in table_settings})
    if not table_settings or (len(bits) < 2 and len(levels) < 2):
        return []
    best = min(entry["nodes"] for entry in totals.values())
    headers = ["scheme", "levels"] + [f"{b} bits" for b in bits]
    extra_names = [n for n in names if n not in ("scheme", "levels", "bits")]
    lines = []
    for extras in OrderedDict.fromkeys(_extras(s, names) for s in table_settings):
        group = [s for s in table_settings if _extras(s, names) == extras]
        suffix = (" (" + ", ".join(f"{n}={v}" for n, v in zip(extra_names, extras)) + ")"
                  if extra_names else "")
        counts = OrderedDict()
        for setting in group:
            counts.setdefault((setting.scheme, setting.levels), {})[setting.bits] = \
                totals[setting]["nodes"]
        best_of_size = {b: min(c[b] for c in counts.values() if b in c) for b in bits}
        overall = [[scheme, str(level)] + [
            f"{_short_count(c[b])} ({c[b] / best:.3f})" if b in c else "-" for b in bits]
            for (scheme, level), c in counts.items()]
        relative = [[scheme, str(level)] + [
            f"{c[b] / best_of_size[b]:.3f}" if b in c else "-" for b in bits]
            for (scheme, level), c in counts.items()]
        lines += ["", "## Total nodes per scheme, level and table size" + suffix, "",
                  "Nodes, M = million, k = thousand (relative to the best setting overall):", ""]
        lines += _markdown_table(headers, overall)
        lines += ["", "## Per table size: nodes relative to the best setting of that size"
                  + suffix, ""]
        lines += _markdown_table(headers, relative)
        if len(levels) == 2:
            lines += ["", "Two-level nodes / one-level nodes (below 1: two levels need fewer):", ""]
            rows = []
            for scheme in OrderedDict.fromkeys(scheme for scheme, _ in counts):
                one, two = counts.get((scheme, 1), {}), counts.get((scheme, 2), {})
                rows.append([scheme] + [f"{two[b] / one[b]:.3f}" if b in one and b in two
                                        else "-" for b in bits])
            lines += _markdown_table(["scheme"] + [f"{b} bits" for b in bits], rows)
    return lines


def _short_count(count):
    return f"{count / 1e6:.2f}M" if count >= 1e6 else f"{count / 1e3:.1f}k"


def _markdown_table(headers, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(headers, *rows)]
    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    return [line(headers), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + \
        [line(row) for row in rows]


# -- nodes.svg ------------------------------------------------------------

def nodes_svg(results, title):
    """Total nodes against table size, one line per scheme and level (and per
    value of any other setting that varies); the run without a table, when
    present, as a grey horizontal line."""
    totals = totals_per_setting(results)
    names = varying_fields(list(totals))
    table_settings = [s for s in totals if s.table_on]
    baselines = [s for s in totals if not s.table_on]
    bits = sorted({s.bits for s in table_settings})
    series = OrderedDict()
    for setting in table_settings:
        key = (setting.scheme, setting.levels, _extras(setting, names))
        series.setdefault(key, []).append((setting.bits, totals[setting]["nodes"]))
    values = [n for points in series.values() for _, n in points] + \
        [totals[s]["nodes"] for s in baselines]

    width, height = 900, 540
    left, right, top, bottom = 95, 250, 50, 70
    plot_w, plot_h = width - left - right, height - top - bottom
    low, high, step = _nice_range(min(values), max(values))
    def x_of(b):
        if len(bits) == 1:
            return left + plot_w / 2
        # A margin of a tenth on both sides keeps the markers off the frame.
        return left + plot_w * (0.1 + 0.8 * (b - bits[0]) / (bits[-1] - bits[0]))
    def y_of(v):
        return top + plot_h * (1 - (v - low) / (high - low))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="13">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left + plot_w / 2}" y="28" text-anchor="middle" font-size="16" '
           f'font-weight="bold">{_escape(title)}</text>']
    # Axes, grid and ticks.
    tick = low
    while tick <= high + step / 2:
        y = y_of(tick)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" '
                   'stroke="#dddddd"/>')
        out.append(f'<text x="{left - 8}" y="{y + 4:.1f}" text-anchor="end">'
                   f'{_format_count(tick)}</text>')
        tick += step
    for b in bits:
        x = x_of(b)
        out.append(f'<line x1="{x:.1f}" y1="{top + plot_h}" x2="{x:.1f}" '
                   f'y2="{top + plot_h + 6}" stroke="black"/>')
        out.append(f'<text x="{x:.1f}" y="{top + plot_h + 22}" text-anchor="middle">'
                   f'2^{b}</text>')
    out.append(f'<rect x="{left}" y="{top}" width="{plot_w}" height="{plot_h}" '
               'fill="none" stroke="black"/>')
    out.append(f'<text x="{left + plot_w / 2}" y="{height - 22}" text-anchor="middle">'
               f'table size in entries (20 bytes each; two-level tables split it in halves)</text>')
    axis_note = "" if low == 0 else " (axis does not start at 0)"
    out.append(f'<text transform="translate(22,{top + plot_h / 2}) rotate(-90)" '
               f'text-anchor="middle">total nodes searched{axis_note}</text>')

    legend_x, legend_y = left + plot_w + 20, top + 10
    entries = []
    for setting in baselines:
        y = y_of(totals[setting]["nodes"])
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" '
                   'stroke="#777777" stroke-width="2" stroke-dasharray="2,4"/>')
        entries.append(("#777777", "2,4", None, setting.label(
            [n for n in names if n not in ("levels", "bits")])))
    extra_names = [n for n in names if n not in ("scheme", "levels", "bits")]
    extra_values = list(OrderedDict.fromkeys(key[2] for key in series))
    colour_keys = list(OrderedDict.fromkeys((key[0], key[2]) for key in series))
    palette = list(SCHEME_COLOURS.values()) + EXTRA_COLOURS
    drawn = {}
    for (scheme, level, extras), points in series.items():
        # Colour by scheme; when other settings vary too, by scheme and value.
        colour = SCHEME_COLOURS[scheme] if len(extra_values) == 1 else \
            palette[colour_keys.index((scheme, extras)) % len(palette)]
        dash = LEVEL_DASHES[level]
        points.sort()
        path = " ".join(f"{x_of(b):.1f},{y_of(n):.1f}" for b, n in points)
        dash_attribute = f' stroke-dasharray="{dash}"' if dash else ""
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" '
                   f'stroke-width="2.5"{dash_attribute}/>')
        for b, n in points:
            out.append(_marker(x_of(b), y_of(n), level, colour))
        label = f"{scheme}, {level} level{'s' if level == 2 else ''}"
        if extra_names:
            label += " " + " ".join(f"{n}={v}" for n, v in zip(extra_names, extras))
        # A line drawn over an equal one hides it; the legend says so.
        twin = drawn.get(tuple(points))
        drawn.setdefault(tuple(points), label)
        entries.append((colour, dash, level, label + (f" (= {twin})" if twin else "")))
    for index, (colour, dash, level, label) in enumerate(entries):
        y = legend_y + 22 * index
        dash_attribute = f' stroke-dasharray="{dash}"' if dash else ""
        out.append(f'<line x1="{legend_x}" y1="{y}" x2="{legend_x + 36}" y2="{y}" '
                   f'stroke="{colour}" stroke-width="2.5"{dash_attribute}/>')
        if level is not None:
            out.append(_marker(legend_x + 18, y, level, colour))
        out.append(f'<text x="{legend_x + 44}" y="{y + 4}">{_escape(label)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def _marker(x, y, level, colour):
    if level == 1:
        return f'<circle cx="{x:.1f}" cy="{y:.1f}" r="4" fill="{colour}"/>'
    return (f'<rect x="{x - 4:.1f}" y="{y - 4:.1f}" width="8" height="8" '
            f'fill="white" stroke="{colour}" stroke-width="2"/>')


def _nice_range(low, high):
    """Axis limits and tick step on round numbers around the data. The axis
    starts at 0 unless the data lie far above it, where 0 would flatten the
    differences that the plot is for."""
    if high == low:
        high = low + 1
    start = 0 if low < 0.4 * high else low - 0.05 * (high - low)
    span = high - start
    raw = span / 6
    magnitude = 10 ** math.floor(math.log10(raw))
    step = next(m * magnitude for m in (1, 2, 2.5, 5, 10) if m * magnitude >= raw)
    start = math.floor(start / step) * step
    end = math.ceil(high / step) * step
    return start, end, step


def _format_count(value):
    if value >= 1e6:
        return f"{value / 1e6:g}M"
    if value >= 1e3:
        return f"{value / 1e3:g}k"
    return f"{value:g}"


def _escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
