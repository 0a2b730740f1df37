"""The study's text outputs: results.csv, ratios.csv and summary.md.

Every comparison is per unit (a game, or a position searched alone): the
nodes a setting needs for the unit's searches divided by its reference's,
summed up by stats.compare. Timings are left out of the summary, so that
the same study gives the same summary on every run."""

import csv
import io
from collections import OrderedDict
from collections.abc import Iterable, Sequence
from dataclasses import dataclass, field
from typing import Any, Optional, Protocol

from . import stats
from .parse import FIELDS, STATS_PREFIX, Record, stats_columns
from .runs import RunResult
from .settings import ALIKE, SETTING_FIELDS, ReferenceOf, Setting, setting_columns

# Fields that take a panel (or a heading) of their own; the rest of the
# varying fields tell curves and rows apart.
GROUP_FIELDS = ["depth", "node_limit", "keep_ply"]
# Interval bounds as printed; a difference is judged on the unrounded ones.
DIGITS = 3


@dataclass
class Outcome:
    """One engine run: the unit it searched, its setting, the key file's
    seed (None: the study's fixed key file), the parsed searches and the
    colour searched."""
    unit: str
    setting: Setting
    key: int | None
    records: list[Record]
    endgame_stop: bool = False
    color: str = ""

    @property
    def nodes(self) -> int:
        return sum(record["nodes"] for record in self.records)


def outcomes_of(results: Iterable[RunResult], key: Optional[int] = None) -> list[Outcome]:
    """Outcomes of the runner's results (runs.RunResult) made with one key."""
    return [Outcome(result.run.game, result.run.setting, key, result.records,
                    result.endgame_stop, result.run.color) for result in results]


# -- results.csv and ratios.csv ---------------------------------------------

def results_csv(outcomes: Sequence[Outcome]) -> str:
    """One row per searched move (or position) and setting, settings first,
    the engine's table counts (tt_...) last when it printed them."""
    extra = stats_columns([record for outcome in outcomes for record in outcome.records])
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    columns = setting_columns([outcome.setting for outcome in outcomes])
    writer.writerow(["game", "color", "key"] + columns + FIELDS + extra
                    + ["endgame_stop"])
    for outcome in outcomes:
        values = outcome.setting.values()
        for record in outcome.records:
            writer.writerow([outcome.unit, outcome.color, _blank(outcome.key)]
                            + [_blank(values[name]) for name in columns]
                            + [_blank(record.get(name)) for name in FIELDS + extra]
                            + [int(outcome.endgame_stop)])
    return buffer.getvalue()


def _blank(value: Any) -> Any:
    return "" if value is None else value


# Record fields that hold text; the others are numbers (blank: none).
TEXT_FIELDS = {"game_move", "engine_move"}


def read_results_csv(text: str) -> list[Outcome]:
    """The outcomes that results_csv wrote, in its order: the inverse of
    results_csv, for outputs made again without running the engine."""
    rows = csv.DictReader(io.StringIO(text))
    outcomes: list[Outcome] = []
    for row in rows:
        values = {name: _value(row[name]) for name in SETTING_FIELDS if name in row}
        setting = Setting(**{name: value for name, value in values.items()
                             if value is not None or name != "scheme"})
        key = _value(row["key"])
        record = {name: (row[name] or None) if name in TEXT_FIELDS else _value(row[name])
                  for name in row if name in FIELDS
                  or (name.startswith(STATS_PREFIX) and name not in SETTING_FIELDS)}
        last = outcomes[-1] if outcomes else None
        if last is None or (last.unit, last.setting, last.key) != (row["game"], setting, key):
            last = Outcome(row["game"], setting, key, [], bool(int(row["endgame_stop"])),
                           row["color"])
            outcomes.append(last)
        last.records.append(record)
    return outcomes


def _value(text: str) -> Any:
    if text == "":
        return None
    try:
        return int(text)
    except ValueError:
        try:
            return float(text)
        except ValueError:
            return text


def ratios_csv(comparisons: "Comparisons") -> str:
    """Per unit: the setting's nodes, its reference's and their ratio."""
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    columns = setting_columns(comparisons)
    writer.writerow(["unit"] + columns + ["nodes", "reference_nodes", "ratio"])
    for setting, entry in comparisons.items():
        values = setting.values()
        for unit, (nodes, reference) in entry.units.items():
            writer.writerow([unit] + [_blank(values[name]) for name in columns]
                            + [nodes, reference, f"{nodes / reference:.6f}"])
    return buffer.getvalue()


# -- comparisons ------------------------------------------------------------

@dataclass
class SettingComparison:
    reference: Setting
    units: dict[str, tuple[int, int]]   # unit -> (nodes, reference nodes), summed over keys
    result: stats.Comparison
    per_key: dict[Optional[int], stats.Comparison]   # key -> comparison, with more than one key
    holm: bool = False     # the difference survives Holm's correction
    family: int = 0        # comparisons in the Holm family

    @property
    def key_spread(self) -> float | None:
        """The range of the key files' mean ratios (None with one key file)."""
        if not self.per_key:
            return None
        means = [c.mean for c in self.per_key.values()]
        return max(means) - min(means)

    @property
    def within_key_noise(self) -> bool:
        """A difference from 1 smaller than what changing the key file moves."""
        spread = self.key_spread
        return spread is not None and abs(self.result.mean - 1.0) < spread

    @property
    def finding(self) -> bool:
        return self.holm and not self.within_key_noise


# Each setting compared with its reference, in matrix order.
Comparisons = dict[Setting, SettingComparison]


def node_table(outcomes: Iterable[Outcome]) -> dict[tuple[Setting, str, Optional[int]], int]:
    """(setting, unit, key) -> nodes."""
    return {(o.setting, o.unit, o.key): o.nodes for o in outcomes}


def compare_all(outcomes: Sequence[Outcome], reference_of: ReferenceOf) -> Comparisons:
    """Every setting that has a reference against it, in matrix order."""
    nodes = node_table(outcomes)
    settings = list(OrderedDict.fromkeys(o.setting for o in outcomes))
    units = list(OrderedDict.fromkeys(o.unit for o in outcomes))
    keys = list(OrderedDict.fromkeys(o.key for o in outcomes))
    comparisons: Comparisons = OrderedDict()
    for setting in settings:
        reference = reference_of(setting)
        if reference is None or reference == setting:
            continue
        pooled: dict[str, tuple[int, int]] = OrderedDict()
        per_key_ratios: dict[Optional[int], list[float]] = {key: [] for key in keys}
        for unit in units:
            pairs = [(nodes[(setting, unit, key)], nodes[(reference, unit, key)])
                     for key in keys if (setting, unit, key) in nodes
                     and (reference, unit, key) in nodes]
            if len(pairs) != len(keys):
                continue
            pooled[unit] = (sum(n for n, _ in pairs), sum(r for _, r in pairs))
            for key, (n, r) in zip(keys, pairs):
                per_key_ratios[key].append(n / r)
        if not pooled:
            continue
        result = stats.compare([n / r for n, r in pooled.values()])
        per_key = ({key: stats.compare(ratios) for key, ratios in per_key_ratios.items()}
                   if len(keys) > 1 else {})
        comparisons[setting] = SettingComparison(reference, pooled, result, per_key)
    family = [c.result.p for c in comparisons.values()]
    for comparison, rejected in zip(comparisons.values(), stats.holm(family)):
        comparison.holm = rejected
        comparison.family = sum(1 for p in family if p is not None)
    return comparisons


def varying_fields(settings: Sequence[Setting]) -> list[str]:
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


class Labels:
    """Names of settings in the summary and the plots: the varying fields,
    and the scheme with those that store alike and were merged into it."""

    def __init__(self, names: list[str], merged: Iterable[tuple[str, int]] = ()) -> None:
        self.names = names
        self.merged = list(merged)

    def scheme(self, setting: Setting) -> str:
        if not setting.table_on:
            return "no table"
        twins = [old[0] for old in self.merged if ALIKE[old] == (setting.scheme, setting.levels)]
        return "/".join([setting.scheme] + twins)

    def setting(self, setting: Setting, skip: Sequence[str] = ()) -> str:
        """"deep, 2 levels, 2^14" and the other varying fields."""
        if not setting.table_on:
            parts = ["no table"]
        else:
            parts = [self.scheme(setting),
                     f"{setting.levels} level{'s' if setting.levels == 2 else ''}",
                     f"2^{setting.bits}"]
        for name in self.names:
            if name in ("scheme", "levels", "bits") or name in skip:
                continue
            value = getattr(setting, name)
            if value is not None or (name == "keep_ply" and setting.table_on):
                parts.append(field_text(name, value))
        return ", ".join(parts)


def field_text(name: str, value: Any) -> str:
    if name == "keep_ply" and value is None:
        return "keep ply default"
    if name in ("bucket", "check_bits", "age_weight") and value is None:
        return {"bucket": "no bucket", "check_bits": "all bits",
                "age_weight": "no age weight"}[name]
    return f"{name.replace('_', ' ')} {value}"


def interval_text(result: stats.Comparison) -> str:
    if result.low is None or result.high is None:
        return "- (one unit)"
    return f"{_bound(result.low)}-{_bound(result.high)}"


def _bound(value: float) -> str:
    """A bound to DIGITS places, or as many more as it takes (up to six)
    to keep a rounding to 1 from hiding on which side of 1 it lies."""
    for digits in range(DIGITS, DIGITS + 7):
        text = f"{value:.{digits}f}"
        if float(text) != 1.0 or value == 1.0:
            break
    return text


def verdict(result: stats.Comparison) -> str:
    if result.low is None or result.high is None:
        return "no interval"
    if not result.excludes_one:
        return "contains 1: no difference shown"
    return "fewer nodes" if result.high < 1 else "more nodes"


class Judged(Protocol):
    """A comparison with its Holm verdict (a SettingComparison, or a time
    comparison of timing.py)."""
    result: stats.Comparison
    holm: bool


def holm_text(comparison: Judged) -> str:
    """The Holm verdict of one comparison, as its column shows it."""
    if comparison.result.low is None:
        return "no interval"
    if not comparison.holm:
        return "not shown"
    return "fewer nodes" if comparison.result.mean < 1 else "more nodes"


def key_noise_text(comparison: SettingComparison) -> str:
    if not comparison.holm:
        return "-"
    return "within key noise" if comparison.within_key_noise else "beyond"


# -- summary.md -------------------------------------------------------------

@dataclass
class StudyText:
    """What the summary says about the study besides its numbers."""
    description: str
    reference: str          # the reference in words
    unit: str               # "game" or "position"
    merged: Sequence[tuple[str, int]]   # alike pairs run once
    keys: list[Optional[int]]   # key seeds (None: the fixed key file)
    # (name, value) pairs that tell what made the results; the same inputs
    # give the same ones, so no date or machine.
    metadata: list[tuple[str, str]] = field(default_factory=list)
    phases: dict[str, str] = field(default_factory=dict)   # unit -> "middlegame" or "endgame"
    schemes: Sequence[str] = ()     # the engine's schemes in its order, which gives the plot's colours


def summary_markdown(outcomes: Sequence[Outcome], reference_of: ReferenceOf,
                     text: StudyText) -> str:
    settings = list(OrderedDict.fromkeys(o.setting for o in outcomes))
    names = varying_fields(settings)
    labels = Labels(names, text.merged)
    group_names = [n for n in GROUP_FIELDS if n in names]
    comparisons = compare_all(outcomes, reference_of)
    units = list(OrderedDict.fromkeys(o.unit for o in outcomes))
    searches = {}
    for outcome in outcomes:
        if outcome.setting == settings[0] and outcome.key == text.keys[0]:
            searches[outcome.unit] = len(outcome.records)
    plural = text.unit + "s"
    lines = ["# Transposition-table study", "", text.description, ""]
    if len(units) <= 40:
        lines += [f"{plural.capitalize()}: " + ", ".join(
            f"{unit} ({_searches(searches.get(unit))})" for unit in units) + ".", ""]
    else:
        lines += [f"{len(units)} {plural}, {sum(searches.values())} searched positions.", ""]
    if any(s.node_limit is not None for s in settings):
        lines += ["**Warning: the searches stop at a node limit (--nodes)**, so a node "
                  "ratio measures only how far each search overshoots its limit, not how "
                  "much work a setting saves; compare at a fixed depth for that.", ""]
    if text.metadata:
        lines += ["Made by: " + "; ".join(f"{name} {value}" for name, value in text.metadata)
                  + ".", ""]
    lines += _method_lines(text, outcomes, comparisons)
    findings = [(s, c) for s, c in comparisons.items() if c.finding]
    others = [(s, c) for s, c in comparisons.items() if not c.finding]
    several_keys = len(text.keys) > 1
    headers = ["setting", "ratio", "95 % interval", "better in", "worse in", "Holm"]
    headers += ["key spread", "key noise"] if several_keys else []

    def row(setting: Setting, comparison: SettingComparison) -> list[str]:
        r = comparison.result
        cells = [labels.setting(setting), f"{r.mean:.{DIGITS}f}", interval_text(r),
                 f"{r.better}/{r.units}", f"{r.worse}/{r.units}", holm_text(comparison)]
        if several_keys:
            cells += [f"{comparison.key_spread:.{DIGITS}f}", key_noise_text(comparison)]
        return cells

    beyond = " and beyond the key spread" if several_keys else ""
    lines += [f"## Findings: differences that survive Holm's correction{beyond}, "
              "fewest nodes first", ""]
    if findings:
        findings.sort(key=lambda item: (item[1].result.mean, settings.index(item[0])))
        lines += _markdown_table(headers, [row(s, c) for s, c in findings])
    else:
        lines += ["None: no setting differs from its reference after Holm's correction"
                  + (" beyond the key spread." if several_keys else ".")]
    noise = ", or within key noise" if several_keys else ""
    lines += ["", "## No difference shown: intervals that contain 1, or differences that "
              f"fail Holm's correction{noise} (not ranked)", ""]
    if others:
        lines += _markdown_table(headers, [row(s, c) for s, c in others])
    else:
        lines += ["None."]
    lines += _grid_lines(comparisons, settings, labels, group_names)
    lines += _phase_lines(comparisons, labels, text)
    if len(text.keys) > 1:
        lines += _key_lines(comparisons, labels, text.keys)
    if len(units) <= 12:
        lines += _unit_lines(comparisons, labels, units, text.unit)
    else:
        lines += ["", f"The ratio of every setting in every {text.unit} is in ratios.csv."]
    lines += _totals_lines(outcomes, settings, labels, loads(outcomes, reference_of))
    return "\n".join(lines) + "\n"


def _searches(count: Optional[int]) -> str:
    return "? searches" if count is None else f"{count} search{'' if count == 1 else 'es'}"


def _method_lines(text: StudyText, outcomes: Sequence[Outcome],
                  comparisons: Comparisons) -> list[str]:
    family = next(iter(comparisons.values())).family if comparisons else 0
    lines = [f"Reference: {text.reference}. Each comparison divides a setting's nodes, "
             f"summed over a {text.unit}'s searches, by its reference's in the same "
             f"{text.unit}; the ratio is the geometric mean of those per-{text.unit} ratios "
             "(below 1: fewer nodes than the reference) with a 95 % confidence interval "
             "from Student's t on the log ratios (n - 1 degrees of freedom). "
             f"\"Better in\" counts the {text.unit}s with fewer nodes. A difference whose "
             "interval contains 1 is shown as such and is not ranked.", "",
             (f"Multiplicity: Holm's correction runs over all {family} comparisons of this "
              "summary (family-wise error 5 %, from the two-sided p-values of the same t "
              "test); the Holm column gives its verdict, the interval beside it is the "
              "uncorrected one, and only differences that survive the correction are "
              "findings." if family else
              "Multiplicity: no comparison has an interval, so none is a finding."), ""]
    if len(text.keys) > 1:
        lines += ["Key noise: a setting's key spread is the range of its key files' mean "
                  "ratios; a difference from 1 smaller than that is marked \"within key "
                  "noise\" and is not a finding.", ""]
    defaults = sorted({r["engine_keep_ply"] for o in outcomes if o.setting.table_on
                       and o.setting.keep_ply is None for r in o.records
                       if r.get("engine_keep_ply") is not None})
    keeps = sorted({o.setting.keep_ply for o in outcomes if o.setting.table_on},
                   key=lambda k: -1 if k is None else k)
    if keeps:
        parts = []
        for keep in keeps:
            if keep is None:
                age = ", ".join(map(str, defaults)) or "?"
                parts.append(f"keep ply default = the engine's default ({age} plies): "
                             "entries age only after that many plies")
            elif keep == 0:
                parts.append("keep ply 0 = aged at every search: entries of earlier "
                             "searches count as old (free to replace)")
            else:
                parts.append(f"keep ply {keep} = entries count as old after {keep} plies")
        alone = (" A position searched alone never meets an entry of an earlier search, so "
                 "ageing changes nothing here." if text.unit == "position" else "")
        lines += ["Ageing: " + "; ".join(parts) + "." + alone, ""]
    for old in text.merged:
        new = ALIKE[old]
        lines += [f"Two-level {new[0]} and {old[0]} store alike (in a two-level table neither "
                  "lets a new position displace the first level's entry: it goes to the second "
                  "level), so they were run once and are reported once, as "
                  f"\"{new[0]}/{old[0]}\".", ""]
    if len(text.keys) > 1:
        lines += [f"Key files: {len(text.keys)} (velmora-randomtab seeds "
                  f"{', '.join(map(str, text.keys))}); a {text.unit}'s nodes are summed over "
                  "them before the ratio is taken, and each key file's own ratio is listed "
                  "below.", ""]
    return lines


def _grid_lines(comparisons: Comparisons, settings: Sequence[Setting], labels: Labels,
                group_names: list[str]) -> list[str]:
    """Per group (depth, node limit, ageing): scheme and level against size."""
    table = [s for s in settings if s.table_on]
    bits = sorted({s.bits for s in table if s.bits is not None})
    if not table or len(bits) < 2:
        return []
    curve_names = [n for n in labels.names
                   if n not in ["scheme", "levels", "bits"] + group_names]
    lines = []
    for group in OrderedDict.fromkeys(tuple(getattr(s, n) for n in group_names) for s in table):
        members = [s for s in table if tuple(getattr(s, n) for n in group_names) == group]
        title = ", ".join(field_text(n, v) for n, v in zip(group_names, group))
        lines += ["", "## Ratio to the reference per table size" + (f": {title}" if title else ""),
                  "", "Ratio and 95 % interval; an asterisk marks an interval that contains 1, "
                  "a dagger a difference that fails Holm's correction, a tilde one within "
                  "key noise.", ""]
        rows: dict[tuple[Any, ...], dict[Optional[int], Setting]] = OrderedDict()
        for s in members:
            key = (labels.scheme(s), s.levels) + tuple(getattr(s, n) for n in curve_names)
            rows.setdefault(key, {})[s.bits] = s
        body = []
        for key, by_bits in rows.items():
            cells = [key[0], str(key[1])] + ["-" if v is None else str(v) for v in key[2:]]
            for b in bits:
                sized = by_bits.get(b)
                c = comparisons.get(sized) if sized is not None else None
                if sized is None:
                    cells.append("-")
                elif c is None:
                    cells.append("reference")
                else:
                    cells.append(f"{c.result.mean:.{DIGITS}f}{grid_mark(c)} "
                                 f"({interval_text(c.result)})")
            body.append(cells)
        lines += _markdown_table(["scheme", "levels"] + [n.replace("_", " ") for n in curve_names]
                                 + [f"2^{b}" for b in bits], body)
    return lines


PHASES = ["middlegame", "endgame"]
# The rule of the corpus's labels and of the engine's endgame stop
# (tools/make-corpus positions, board/material.h).
PHASE_RULE = ("endgame when either side's material, king included, is at most 5000 "
              "[pawn 100, knight and bishop 300, rook 500, queen 900, king 3200], "
              "else middlegame")


def phase_comparisons(comparison: SettingComparison,
                      phases: dict[str, str]) -> dict[str, stats.Comparison]:
    """Phase -> the comparison over that phase's units alone."""
    split: dict[str, stats.Comparison] = {}
    for phase in PHASES:
        ratios = [n / r for unit, (n, r) in comparison.units.items()
                  if phases.get(unit) == phase]
        if ratios:
            split[phase] = stats.compare(ratios)
    return split


def _phase_lines(comparisons: Comparisons, labels: Labels, text: StudyText) -> list[str]:
    if text.unit == "game":
        return ["", "## By phase", "",
                f"By the corpus's rule ({PHASE_RULE}) every searched position of a game "
                "is a middlegame: the engine's test run stops at the first endgame "
                "position (\"Stop: endgame reached\"), so these are the middlegame "
                "results and there are no endgame ones."]
    if not text.phases:
        return []
    counts = {phase: sum(1 for p in text.phases.values() if p == phase) for phase in PHASES}
    headers = ["setting"] + [f"{phase} ({counts[phase]})" for phase in PHASES]
    rows = []
    for setting, c in comparisons.items():
        split = phase_comparisons(c, text.phases)
        rows.append([labels.setting(setting)] + [
            f"{split[phase].mean:.{DIGITS}f} ({interval_text(split[phase])})"
            if phase in split else "-" for phase in PHASES])
    return (["", "## By phase", "",
             f"The {text.unit}s split by the corpus's own label ({PHASE_RULE}): the ratio "
             "and its 95 % interval over each phase's positions alone (uncorrected: "
             "a description, not in the Holm family).", ""]
            + _markdown_table(headers, rows))


def grid_mark(comparison: SettingComparison) -> str:
    if not comparison.result.excludes_one:
        return "*"
    if not comparison.holm:
        return "\N{DAGGER}"
    return "~" if comparison.within_key_noise else ""


def _key_lines(comparisons: Comparisons, labels: Labels, keys: list[Optional[int]]) -> list[str]:
    headers = ["setting"] + [f"key {k}" for k in keys] + ["spread (max/min)",
                                                           "range (max - min)"]
    rows = []
    for setting, c in comparisons.items():
        means = [c.per_key[k].mean for k in keys]
        rows.append([labels.setting(setting)] + [f"{m:.{DIGITS}f}" for m in means]
                    + [f"{max(means) / min(means):.{DIGITS}f}", f"{c.key_spread:.{DIGITS}f}"])
    return ["", "## Key files: the ratio with each key file", ""] + _markdown_table(headers, rows)


def _unit_lines(comparisons: Comparisons, labels: Labels, units: list[str],
                unit: str) -> list[str]:
    headers = ["setting"] + units
    rows = []
    for setting, c in comparisons.items():
        rows.append([labels.setting(setting)] + [
            f"{c.units[u][0] / c.units[u][1]:.{DIGITS}f}" if u in c.units else "-"
            for u in units])
    return ["", f"## Ratio per {unit}", ""] + _markdown_table(headers, rows)


def loads(outcomes: Sequence[Outcome], reference_of: ReferenceOf) -> dict[Setting, float]:
    """Setting -> its load: table entries over the mean writes per search of
    its reference (of the setting itself when it is a reference or its
    reference has no table). Settings without a table have no load."""
    writes: dict[Setting, tuple[int, int]] = {}
    for outcome in outcomes:
        if outcome.setting.table_on:
            total, count = writes.get(outcome.setting, (0, 0))
            writes[outcome.setting] = (total + sum(r["writes"] for r in outcome.records),
                                       count + len(outcome.records))
    result: dict[Setting, float] = {}
    for setting in writes:
        reference = reference_of(setting)
        if reference is None or not reference.table_on:
            reference = setting
        total, count = writes.get(reference, (0, 0))
        if total and setting.bits is not None:
            result[setting] = 2 ** setting.bits / (total / count)
    return result


def load_text(load: Optional[float]) -> str:
    return "-" if load is None else f"{load:.3g}"


def _totals_lines(outcomes: Sequence[Outcome], settings: Sequence[Setting], labels: Labels,
                  load_of: dict[Setting, float]) -> list[str]:
    """Sums per setting: nodes and the table's counts, per store where that
    is what they mean."""
    sums = OrderedDict((s, {"nodes": 0, "searches": 0, "reads": 0, "hits": 0, "writes": 0,
                            "fill": 0.0}) for s in settings)
    extra = stats_columns([r for o in outcomes for r in o.records])
    for outcome in outcomes:
        entry = sums[outcome.setting]
        for record in outcome.records:
            entry["nodes"] += record["nodes"]
            entry["searches"] += 1
            if outcome.setting.table_on:
                for name in ("reads", "hits", "writes"):
                    entry[name] += record[name]
                entry["fill"] += record["fill_percent"]
                for name in extra:
                    entry[name] = entry.get(name, 0) + (record.get(name) or 0)
    headers = ["setting", "searches", "nodes", "load", "hits/read", "hits/write", "mean fill"]
    shown = [n for n in ("tt_hits_search", "tt_collisions", "tt_store_replaced",
                         "tt_store_dropped") if n in extra]
    headers += [f"{n[3:].replace('_', ' ')}/write" for n in shown]
    rows = []
    for setting, e in sums.items():
        cells = [labels.setting(setting), str(e["searches"]), str(e["nodes"]),
                 load_text(load_of.get(setting))]
        if setting.table_on and e["searches"]:
            cells += [_ratio(e["hits"], e["reads"]), _ratio(e["hits"], e["writes"]),
                      f"{e['fill'] / e['searches']:.1f}%"]
            cells += [_ratio(e.get(n, 0), e["writes"]) for n in shown]
        else:
            cells += ["-"] * (3 + len(shown))
        rows.append(cells)
    return (["", "## Totals per setting", "",
             "Over all searches; a read is one slot examined (two for a two-level table "
             "whose first slot holds another position, and the capture search's probes "
             "count too); a write is one store. The load is the table's entries over the "
             "mean writes per search of the setting's reference (its own for a reference, "
             "or when the reference has no table): "
             "below 1, one search stores more positions than the table holds.", ""]
            + _markdown_table(headers, rows))


def _ratio(part: float, whole: float) -> str:
    return f"{part / whole:.3f}" if whole else "-"


def _markdown_table(headers: list[str], rows: list[list[str]]) -> list[str]:
    widths = [max(len(str(cell)) for cell in column) for column in zip(headers, *rows)]

    def line(cells: Sequence[str]) -> str:
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    return [line(headers), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + \
        [line(row) for row in rows]
