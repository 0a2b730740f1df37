"""tt-study combine over small real studies made by the built engine: three
short games at depths 3 and 4 with two key files.

- Every cell of order.md is the cell of its own study's summary grid (the
  same ratio, interval and marks), for every setting, size and depth.
- The places follow the ratios, the reference counted at 1; the load row is the reference's load in that study.
- The figure names every setting that is compared and every size.
- Studies over other games, the same depth twice or a folder that holds no
  study are refused and nothing is written.

Run by ctest as: pytest tt_study_combine_test.py --engine PATH --randomtab-tool PATH
"""

import os
import re
import subprocess
import sys

import pytest

from conftest import GAMES, SOURCE

TOOL = os.path.join(SOURCE, "tools", "tt-study")
SHORT_GAMES = [os.path.join(GAMES, name) for name in ("opera.gam", "evergreen.gam",
                                                        "immortal.gam")]
ORDER_FILES = ("order.md", "order.png", "order.svg")


def run_tool(*arguments):
    return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True, text=True,
                          timeout=600)


def make_study(engine, randomtab_tool, out, depth, games=SHORT_GAMES, keys=2):
    done = run_tool("--games", *games, "--schemes", "new,deep,big1", "--bits", "8,10",
                    "--keep-ply", "0", "--depth", str(depth), "--keys", str(keys),
                    "--jobs", "2", "--engine", engine, "--randomtab-tool", randomtab_tool,
                    "--out", str(out))
    assert done.returncode == 0, done.stderr
    return str(out)


@pytest.fixture(scope="module")
def studies(engine, randomtab_tool, tmp_path_factory):
    work = tmp_path_factory.mktemp("combine")
    folders = {depth: make_study(engine, randomtab_tool, work / f"d{depth}", depth)
               for depth in (3, 4)}
    out = work / "both"
    done = run_tool("combine", folders[3], folders[4], "--out", str(out), "--engine", engine)
    assert done.returncode == 0, done.stderr
    with open(out / "order.md") as handle:
        order = handle.read()
    assert done.stdout == order
    return folders, out, order, work


def table_rows(lines):
    """The body rows of the markdown table that starts at lines[0]."""
    rows = []
    for line in lines[2:]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows


def order_tables(order):
    """{bits: (depths, {row label: [cells]})} of order.md."""
    tables = {}
    lines = order.splitlines()
    for index, line in enumerate(lines):
        heading = re.fullmatch(r"## 2\^(\d+)", line)
        if heading:
            header = [cell.strip() for cell in lines[index + 2].strip("|").split("|")]
            depths = [int(cell.split()[1]) for cell in header[1:]]
            tables[int(heading.group(1))] = (depths, {row[0]: row[1:] for row in
                                                      table_rows(lines[index + 2:])})
    return tables


def summary_of(folder):
    with open(os.path.join(folder, "summary.md")) as handle:
        return handle.read()


def grid_of(summary):
    """{(setting label, bits): cell} of a summary's grid per table size."""
    lines = summary.splitlines()
    start = next(i for i, line in enumerate(lines)
                 if line.startswith("## Ratio to the reference per table size"))
    header_index = next(i for i in range(start, len(lines)) if lines[i].startswith("| scheme"))
    header = [cell.strip() for cell in lines[header_index].strip("|").split("|")]
    bits = [int(cell[2:]) for cell in header[2:]]
    grid = {}
    for row in table_rows(lines[header_index:]):
        label = f"{row[0]}, {row[1]} level{'s' if row[1] == '2' else ''}"
        for size, cell in zip(bits, row[2:]):
            grid[(label, size)] = cell
    return grid


def reference_load(summary, bits):
    """The load of two-level Deep at that size in the summary's totals."""
    for line in summary.splitlines():
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if cells[0] == f"deep, 2 levels, 2^{bits}":
            return cells[3]
    raise AssertionError(f"no totals row for deep, 2 levels, 2^{bits}")


def test_each_cell_is_its_study_own(studies):
    folders, _, order, _ = studies
    tables = order_tables(order)
    assert sorted(tables) == [8, 10]
    for bits, (depths, rows) in tables.items():
        assert depths == [3, 4]
        for depth_index, depth in enumerate(depths):
            summary = summary_of(folders[depth])
            grid = grid_of(summary)
            settings = {label for label, size in grid if size == bits}
            assert set(rows) - {"load"} == settings
            for label in settings:
                place, cell = rows[label][depth_index].split(" ", 1)
                assert re.fullmatch(r"#\d+", place)
                assert cell == grid[(label, bits)], (bits, depth, label)
            assert rows["load"][depth_index] == reference_load(summary, bits)


def test_places_follow_the_ratios(studies):
    _, _, order, _ = studies
    for bits, (depths, rows) in order_tables(order).items():
        for depth_index in range(len(depths)):
            placed = []
            for label, cells in rows.items():
                if label == "load":
                    continue
                place, cell = cells[depth_index].split(" ", 1)
                ratio = 1.0 if cell == "reference" else float(re.match(r"[\d.]+", cell).group())
                placed.append((int(place[1:]), ratio))
            # The cells round the ratios: only a rounded difference orders two.
            assert min(place for place, _ in placed) == 1
            for place, ratio in placed:
                assert place <= 1 + sum(1 for _, other in placed if other <= ratio)
                for other_place, other in placed:
                    if other < ratio:
                        assert other_place < place, (bits, depths[depth_index], placed)


def test_the_figure_names_every_setting(studies):
    _, out, order, _ = studies
    with open(out / "order.svg") as handle:
        svg = handle.read()
    with open(out / "order.png", "rb") as handle:
        assert handle.read(8) == b"\x89PNG\r\n\x1a\n"
    _, rows = order_tables(order)[8]
    compared = [label for label, cells in rows.items()
                if label != "load" and "reference" not in cells[0]]
    assert len(compared) == 5
    for label in compared:
        assert f">{label}<" in svg, label
    assert ">reference: deep, 2 levels (= 1)<" in svg
    for title in ("2^8", "2^10"):
        assert f">{title}<" in svg


@pytest.mark.parametrize("case, message", [
    ("same depth twice", "repeats depth 3"),
    ("other games", "covers other games"),
    ("no study", "summary.md"),
])
def test_refused_combinations(studies, engine, randomtab_tool, case, message):
    folders, _, _, work = studies
    if case == "same depth twice":
        second = folders[3]
    elif case == "other games":
        second = make_study(engine, randomtab_tool, work / "fewer-games", 4,
                            games=SHORT_GAMES[:2], keys=1)
    else:
        second = str(work / "empty")
        os.makedirs(second, exist_ok=True)
    out = work / f"refused-{case.replace(' ', '-')}"
    done = run_tool("combine", folders[3], second, "--out", str(out), "--engine", engine)
    assert done.returncode == 2
    assert message in done.stderr
    assert not any(os.path.exists(out / name) for name in ORDER_FILES)
