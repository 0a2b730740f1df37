"""Tests of what a tt-study summary counts as a finding, on small made-up
outcomes: Holm's correction over the summary's comparisons, differences
within the key files' spread, the load of every setting, the split by
phase, results read back for a remade summary, and report.html as Debian's
headless Chromium shows it.

Run by ctest as: pytest tt_study_findings_test.py"""

import base64
import html.parser
import json
import math
import os
import re
import shutil
import subprocess

import pytest

from velmora_tools.study import outputs, parse, report, stats, timing
from velmora_tools.study.manifest import machine
from velmora_tools.study.positions import phases_of
from velmora_tools.study.report import Outcome
from velmora_tools.study.settings import (NO_TABLE, Run, Setting, parse_reference,
                                          reference_settings)

REFERENCE = Setting(scheme="deep", levels=2, bits=10, depth=4)


def setting(scheme, levels=1, bits=10):
    return Setting(scheme=scheme, levels=levels, bits=bits, depth=4)


def outcomes_of(ratios, key=None, writes=100):
    """Outcomes of one search per unit: {setting: [log ratio per unit]},
    the reference with a million nodes in every unit."""
    units = len(next(iter(ratios.values())))
    found = [Outcome(f"game{u}", REFERENCE, key, [record(10 ** 6, writes)]) for u in range(units)]
    for made, logs in ratios.items():
        found += [Outcome(f"game{u}", made, key, [record(round(10 ** 6 * math.exp(log)), writes)])
                  for u, log in enumerate(logs)]
    return found


def record(nodes, writes):
    return {"nodes": nodes, "reads": 0, "hits": 0, "writes": writes, "fill_percent": 0.0}


def summary_of(outcomes, keys=(None,)):
    of = reference_settings(list({o.setting for o in outcomes}), parse_reference("deep/2"))
    text = report.StudyText(description="made up", reference="deep, 2 levels", unit="game",
                            merged=[], keys=list(keys))
    return report.compare_all(outcomes, of), report.summary_markdown(outcomes, of, text)


def sections(summary):
    findings = summary.split("## Findings")[1].split("\n## ")[0]
    others = summary.split("## No difference shown")[1].split("\n## ")[0]
    return findings, others


def row_of(table, label):
    for line in table.splitlines():
        if line.startswith(f"| {label} "):
            return [cell.strip() for cell in line.strip("|").split("|")]
    raise AssertionError(f"no row {label} in\n{table}")


@pytest.mark.parametrize("p_values, rejected", [
    # sorted 0.005, 0.012, 0.02, 0.04 against 0.05/4, /3, /2, /1: all rejected
    # (Bonferroni's 0.0125 would keep only the first two)
    ([0.012, 0.02, 0.04, 0.005], [True, True, True, True]),
    # 0.03 > 0.05/2 stops the steps: 0.04 is kept although below 0.05;
    # a comparison without a p-value is not in the family
    ([0.012, 0.03, 0.04, 0.005, None], [True, False, False, True, False]),
    ([0.2], [False]),
])
def test_hand_computed_holm_families(p_values, rejected):
    assert stats.holm(p_values) == rejected


def test_p_value_of_the_t_test():
    # logs -0.2, -0.1, 0: t = -0.1 / (0.1 / sqrt 3) = -sqrt 3 with 2 degrees
    # of freedom, where P(|T| >= t) = 1 - t / sqrt(2 + t^2) = 1 - sqrt(3/5)
    result = stats.compare([math.exp(-0.2), math.exp(-0.1), 1.0])
    assert round(result.p - (1 - math.sqrt(3 / 5)), 12) == 0
    assert stats.compare([0.9] * 3).p == 0.0
    assert stats.compare([0.9]).p is None


def test_summary_findings_use_the_holm_verdict():
    # Three units each, logs a - 0.01, a, a + 0.01: t = a sqrt 3 / 0.01 (2 degrees
    # of freedom). Constant ratios give p = 0; a = -0.033 gives p = 0.029 and
    # a = -0.030 gives p = 0.035, both below 0.05 but above 0.05/2 and 0.05/1
    # in Holm's steps after the first.
    clear, second, third = setting("new"), setting("old"), setting("big1")
    outcomes = outcomes_of({clear: [-0.1] * 3,
                            second: [-0.043, -0.033, -0.023],
                            third: [-0.040, -0.030, -0.020]})
    comparisons, summary = summary_of(outcomes)
    assert round(comparisons[second].result.p - 0.0293, 3) == 0
    assert all(c.result.excludes_one for c in comparisons.values())
    assert [c.holm for c in comparisons.values()] == [True, False, False]
    assert "Holm's correction runs over all 3 comparisons" in summary
    findings, others = sections(summary)
    assert row_of(findings, "new, 1 level, 2^10")[-1] == "fewer nodes"
    for label in ("old, 1 level, 2^10", "big1, 1 level, 2^10"):
        assert label not in findings
        row = row_of(others, label)
        # the raw interval excludes 1; the verdict is Holm's
        assert float(row[2].split("-")[1]) < 1.0
        assert row[-1] == "not shown"


def test_differences_smaller_than_the_key_spread():
    noisy, clear = setting("new"), setting("old")
    # Per key file the ratio is the same in every unit, so every difference
    # survives Holm; noisy is 1.01 pooled, its key files 0.99 and 1.03 apart
    # by 0.04; clear is 1.11 with key files 0.02 apart.
    outcomes = (outcomes_of({noisy: [math.log(0.99)] * 4, clear: [math.log(1.10)] * 4},
                            key=1)
                + outcomes_of({noisy: [math.log(1.03)] * 4, clear: [math.log(1.12)] * 4},
                              key=2))
    comparisons, summary = summary_of(outcomes, keys=(1, 2))
    assert round(comparisons[noisy].key_spread - 0.04, 3) == 0
    assert [(c.holm, c.within_key_noise) for c in comparisons.values()] == \
        [(True, True), (True, False)]
    findings, others = sections(summary)
    assert "new, 1 level" not in findings
    assert row_of(others, "new, 1 level, 2^10")[-3:] == ["more nodes", "0.040", "within key noise"]
    assert row_of(findings, "old, 1 level, 2^10")[-3:] == ["more nodes", "0.020", "beyond"]

def test_one_key_file_marks_nothing():
    comparisons, summary = summary_of(outcomes_of({setting("new"): [0.001] * 4}))
    comparison = next(iter(comparisons.values()))
    assert comparison.key_spread is None
    assert comparison.finding
    assert "key noise" not in summary


def test_entries_over_the_reference_writes():
    new = setting("new")
    without = Setting(scheme=NO_TABLE, depth=4)
    # the reference writes 256 and 512 per search: 1024 / 384 for both
    outcomes = (outcomes_of({new: [0.0]}, writes=256)
                + [Outcome("game1", REFERENCE, None, [record(1000, 512)]),
                   Outcome("game1", new, None, [record(1000, 9999)]),
                   Outcome("game0", without, None, [record(5000, 0)]),
                   Outcome("game1", without, None, [record(5000, 0)])])
    of = reference_settings([new, REFERENCE, without], parse_reference("deep/2"))
    loads = report.loads(outcomes, of)
    assert round(loads[new] - 1024 / 384, 7) == 0
    assert round(loads[REFERENCE] - 1024 / 384, 7) == 0
    assert without not in loads
    text = report.StudyText(description="made up", reference="deep, 2 levels",
                            unit="game", merged=[], keys=[None])
    totals = report.summary_markdown(outcomes, of, text).split("## Totals per setting")[1]
    header = [cell.strip() for cell in totals.splitlines()[4].strip("|").split("|")]
    column = header.index("load")
    assert row_of(totals, "new, 1 level, 2^10")[column] == "2.67"
    assert row_of(totals, "deep, 2 levels, 2^10")[column] == "2.67"
    assert row_of(totals, "no table")[column] == "-"


EPD = ('# made up\n'
       '4k3/8/8/8/8/8/4P3/4K3 w - - id "a"; c0 "endgame";\n'
       'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id "b"; c0 "middlegame";\n'
       '4k3/8/8/8/8/8/3QP3/4K3 b - - id "c"; c0 "endgame";\n'
       'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id "d"; c0 "middlegame";\n')


def test_positions_split_by_their_label(work):
    path = os.path.join(work, "four.epd")
    with open(path, "w") as handle:
        handle.write(EPD)
    phases = phases_of(path)
    with open(path, "a") as handle:
        handle.write("8/8/8/8/8/8/8/K1k5 w - - id \"e\";\n")
    assert phases_of(path) == {}, "a position without a label"
    assert phases == {"pos00001.gam": "endgame", "pos00002.gam": "middlegame",
                      "pos00003.gam": "endgame", "pos00004.gam": "middlegame"}
    new = setting("new")
    # endgames 0.9 and 0.8 (mean sqrt 0.72), middlegames 1.1 and 1.2 (sqrt 1.32)
    logs = [math.log(r) for r in (0.9, 1.1, 0.8, 1.2)]
    outcomes = [Outcome(f"pos{u + 1:05d}.gam", o.setting, None, o.records)
                for u, o in enumerate(outcomes_of({new: logs})[:4])]
    outcomes += [Outcome(f"pos{u + 1:05d}.gam", new, None, o.records)
                 for u, o in enumerate(outcomes_of({new: logs})[4:])]
    of = reference_settings([new, REFERENCE], parse_reference("deep/2"))
    text = report.StudyText(description="made up", reference="deep, 2 levels",
                            unit="position", merged=[], keys=[None], phases=phases)
    table = report.summary_markdown(outcomes, of, text).split("## By phase")[1]
    # two units each: half width t(0.975, 1) = 12.706 times |log difference| / 2,
    # ln(1.2 / 1.1) / 2 = 0.0435 and ln(0.9 / 0.8) / 2 = 0.0589
    assert row_of(table, "new, 1 level, 2^10")[1:3] == [f"{math.sqrt(1.32):.3f} (0.661-1.997)",
                                                       f"{math.sqrt(0.72):.3f} (0.402-1.793)"]
    assert re.search(r"\| middlegame \(2\) +\| endgame \(2\) +\|", table)
    game = report.StudyText(description="made up", reference="deep, 2 levels",
                            unit="game", merged=[], keys=[None])
    assert "every searched position of a game is a middlegame" in \
        report.summary_markdown(outcomes, of, game)


def test_results_csv_read_back():
    # Outcomes as the parser makes them: text moves, blank counts, two keys,
    # an endgame stop; what results_csv writes reads back to the same.
    new = Setting(scheme="new", levels=1, bits=10, depth=4, keep_ply=0, tt_value=1)
    without = Setting(scheme=NO_TABLE, depth=4)
    made = []
    for key in (1, 2):
        for unit, stop in (("a.gam", False), ("b.gam", True)):
            for chosen in (new, without):
                records = []
                for move in (3, 4):
                    row = dict.fromkeys(report.FIELDS)
                    row.update(move=move, game_move="e2-e4", engine_move="d2-d4",
                               nodes=1000 * move + key, fill_percent=12.5, seconds=0.01,
                               writes=None if chosen is without else 40 + move,
                               tt_store_dropped=move)
                    records.append(row)
                made.append(Outcome(unit, chosen, key, records, stop, "white"))
    text = report.results_csv(made)
    read = report.read_results_csv(text)
    assert read == made
    assert report.results_csv(read) == text


def test_rounds_interleave_the_settings():
    new, deep = setting("new"), setting("deep")
    runs = [Run(game, "games/" + game, chosen, 1, "white")
            for chosen in (new, deep) for game in ("a.gam", "b.gam")]
    planned = timing.timed_runs(runs, 2)
    assert [(number, run.game, run.setting.scheme) for number, run in planned] == \
        [(n, g, s) for n in (0, 1) for g in ("a.gam", "b.gam") for s in ("new", "deep")]
    assert all(run.setting.search_time for _, run in planned)
    assert planned[0][1].setting.engine_arguments()[-2:] == ["-searchTime", "1"]

def test_median_over_repeats_then_the_geometric_mean():
    new = setting("new")
    # unit a: medians 3 against 2; unit b: medians 1 against 2 (the 10 is an outlier)
    times = {(new, "a"): [3.0, 2.9, 3.5], (REFERENCE, "a"): [2.0, 2.2, 1.9],
             (new, "b"): [1.0, 10.0, 0.9], (REFERENCE, "b"): [2.0, 2.0, 2.1]}
    of = reference_settings([new, REFERENCE], parse_reference("deep/2"))
    found = timing.time_comparisons(times, of)
    assert list(found) == [new]
    assert round(found[new].mean - math.sqrt(1.5 * 0.5), 7) == 0

def test_cpu_time_line_is_read():
    record = dict.fromkeys(parse.FIELDS)
    parse._read_search_line("Search CPU time: 0.012345678 s", record)
    assert record["cpu_seconds"] == 0.012345678


CHROMIUM = shutil.which("chromium") or shutil.which("chromium", path="/usr/bin")
try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False


class PageParts(html.parser.HTMLParser):
    """Tables, image sources and the text of a page."""

    def __init__(self):
        super().__init__()
        self.tables, self.images, self.text = 0, [], []

    def handle_starttag(self, tag, attributes):
        if tag == "table":
            self.tables += 1
        if tag == "img":
            self.images.append(dict(attributes)["src"])

    def handle_data(self, data):
        self.text.append(data)


@pytest.mark.skipif(not CHROMIUM, reason="chromium is not installed")
@pytest.mark.skipif(not HAVE_MATPLOTLIB, reason="python3-matplotlib is not installed")
def test_page_as_chromium_shows_it(work):
    new, deep1 = setting("new"), setting("deep")
    outcomes = (outcomes_of({new: [0.1, 0.12, 0.09], deep1: [0.0, 0.01, -0.01]}, key=1)
                + outcomes_of({new: [0.11, 0.1, 0.1], deep1: [0.02, 0.0, 0.0]}, key=2))
    of = reference_settings([new, deep1, REFERENCE], parse_reference("deep/2"))
    metadata = [("engine commit", "0123abc"), ("engine binary sha256", "feedbeef"),
                ("key files sha256", "seed 1 aaaa, seed 2 bbbb")]
    text = report.StudyText(description="Made up; Command: `tools/tt-study --games a.gam`",
                            reference="deep, 2 levels", unit="game", merged=[],
                            keys=[1, 2], metadata=metadata)
    out = os.path.join(work, "out")
    os.makedirs(out)
    started = machine()
    with open(os.path.join(out, "manifest.json"), "w") as handle:
        json.dump({"machine": started}, handle)
    summary = outputs.write_outputs(out, outcomes, of, text)
    home = os.path.join(work, "home")
    os.makedirs(home)
    command = [CHROMIUM, "--headless", "--disable-gpu", f"--user-data-dir={home}/profile",
               "--dump-dom", "file://" + os.path.join(out, "report.html")]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")   # Chromium refuses root without it
    shown = subprocess.run(command, capture_output=True, text=True, timeout=120,
                           stdin=subprocess.DEVNULL, env=dict(os.environ, HOME=home))
    assert shown.returncode == 0, shown.stderr[-2000:]
    page = PageParts()
    page.feed(shown.stdout)
    assert page.tables == summary.count("\n|--")
    assert page.tables >= 4
    assert len(page.images) == 2, "nodes.png and load.png"
    for source in page.images:
        prefix = "data:image/png;base64,"
        assert source.startswith(prefix), source[:40]
        assert base64.b64decode(source[len(prefix):]).startswith(b"\x89PNG")
    words = " ".join(page.text)
    for value in [v for _, v in metadata] + [str(v) for v in started.values()]:
        assert value in words
    for table in ("Findings", "Key files: the ratio with each key file", "Totals"):
        assert table in words
    assert not re.search(r"https?://", shown.stdout)

