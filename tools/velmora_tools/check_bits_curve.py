"""False hits against verification bits.

Replays each game in the engine's test mode once per -checkBits value (and
once without the option, as the reference the full-width runs must equal),
with -tableStats 1, and counts per value: hits, false hits, stored moves
rejected, and the searches whose result differs from the reference: the move
chosen, or the final root value. Writes curve.csv (one row per value),
searches.csv (one row per search and value) and, with matplotlib,
false_hits.png and false_hits.svg.

example:
  tools/check-bits-curve --games games/*.gam --depth 5 --bits 16 \\
      --check-bits 64,32,24,16,8,0 --out keybits
"""

import argparse
import concurrent.futures
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
from typing import Any, Optional, Union

from . import checkout

FULL = "full"  # the run without -checkBits

CALCULATING = re.compile(r"^Calculating move (\d+)$")
# depth, value (or a mate / fail marker), seconds, nodes
# A mate score follows the depth without a blank when it is negative.
THINKING = re.compile(r"^\s*(\d+)\s*(-?Mate-?\d+|-?\d+\.\d+)\s+\d+\.\d+s\s+(\d+)\s")
FAIL_MARKERS = ("Mate-2999", "-Mate-3000")
MY_MOVE = re.compile(r"^My move: (.*)$")
NODES = re.compile(r"^(\d+) nodes \(")
STATS = "table stats:"
# The engine ends with status 0 after an error too; only the count of
# rejected stored moves is an error line that a finished search may print.
ERROR = re.compile(r"^ERROR: (?!\d+ illegal moves$)")


def parse_run(text: str) -> list[dict[str, Any]]:
    """One record per search: move number, chosen move, final root value,
    nodes and the table counts."""
    searches: list[dict[str, Any]] = []
    current: Optional[dict[str, Any]] = None
    for raw in text.splitlines():
        line = raw.rstrip("\r")
        match = CALCULATING.match(line)
        if match:
            current = {"move": int(match.group(1)), "value": None, "engine_move": None}
            searches.append(current)
            continue
        if current is None:
            continue
        match = THINKING.match(line)
        if match and match.group(2) not in FAIL_MARKERS:
            current["value"] = match.group(2)
            continue
        match = NODES.match(line)
        if match:
            current["nodes"] = int(match.group(1))
            continue
        if line.startswith(STATS):
            for pair in line[len(STATS):].split():
                name, value = pair.split("=", 1)
                current[name] = int(value)
            continue
        match = MY_MOVE.match(line)
        if match:
            current["engine_move"] = match.group(1).strip()
    for search in searches:
        for needed in ("engine_move", "value", "nodes", "hits_search"):
            if search.get(needed) is None:
                raise RuntimeError(f"move {search['move']}: no {needed} in the output")
    return searches


def run_engine(engine: str, random_tab: str, game: str, bits: int,
               options: list[str]) -> list[dict[str, Any]]:
    with tempfile.TemporaryDirectory(prefix="check-bits-") as work:
        shutil.copy(random_tab, os.path.join(work, "random.tab"))
        os.mkdir(os.path.join(work, "games"))
        shutil.copy(game, os.path.join(work, "games", os.path.basename(game)))
        command = [engine, "-file", os.path.basename(game), "-test", "1", "-color", "white",
                   "-ttBits", str(bits), "-tableStats", "1", *options]
        result = subprocess.run(command, cwd=work, capture_output=True, stdin=subprocess.DEVNULL,
                                timeout=3600)
    text = result.stdout.decode("latin-1")
    errors = [line for line in text.splitlines() if ERROR.match(line)]
    if result.returncode != 0 or errors:
        raise RuntimeError(f"{' '.join(command)}: exit status {result.returncode}"
                           + "".join("\n  " + line for line in errors))
    try:
        searches = parse_run(text)
    except RuntimeError as error:
        raise RuntimeError(f"{' '.join(command)}: {error}") from None
    if not searches:
        raise RuntimeError(f"{' '.join(command)}: no search in the output")
    return searches


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="check-bits-curve", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--games", nargs="+", required=True, metavar="FILE")
    parser.add_argument("--depth", type=int, default=5)
    parser.add_argument("--bits", type=int, default=16, help="-ttBits (default 16)")
    parser.add_argument("--check-bits", default="64,48,40,32,28,24,20,16,12,8,4,0", metavar="LIST")
    parser.add_argument("--engine-options", default="", metavar="TEXT",
                        help="more engine options, e.g. '-bucket 4 -scheme agedDepth'")
    parser.add_argument("--out", required=True, metavar="DIR")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--replot", action="store_true",
                        help="only draw the plot again from the curve.csv in --out")
    parser.add_argument("--engine", default=checkout.DEFAULT_ENGINE)
    parser.add_argument("--random-tab", default=checkout.RANDOM_TAB)
    args = parser.parse_args(argv)
    if args.replot:
        with open(os.path.join(args.out, "curve.csv"), newline="") as handle:
            kept = [{name: (value if name == "check_bits" and value == FULL else int(value))
                     for name, value in row.items()} for row in csv.DictReader(handle)]
        plot(kept, args, os.path.join(args.out, "false_hits"))
        return 0
    values: list[Union[str, int]] = [FULL] + [int(item) for item in args.check_bits.split(",")]
    extra = ["-depth", str(args.depth)] + args.engine_options.split()
    engine = os.path.abspath(args.engine)
    random_tab = os.path.abspath(args.random_tab)

    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for game in args.games:
            for value in values:
                options = extra + ([] if value == FULL else ["-checkBits", str(value)])
                jobs[(game, value)] = pool.submit(run_engine, engine, random_tab, game, args.bits, options)
        try:
            results = {key: job.result() for key, job in jobs.items()}
        except RuntimeError as error:
            sys.stderr.write(f"check-bits-curve: {error}\n")
            return 1

    os.makedirs(args.out, exist_ok=True)
    rows: list[dict[str, Any]] = []
    search_rows: list[dict[str, Any]] = []
    for value in values:
        total: dict[str, Any] = {"check_bits": value, "games": 0, "searches": 0, "hits": 0, "false_hits": 0,
                 "rejected_moves": 0, "moves_changed": 0, "values_changed": 0, "nodes_changed": 0}
        for game in args.games:
            reference = results[(game, FULL)]
            searches = results[(game, value)]
            if [s["move"] for s in searches] != [s["move"] for s in reference]:
                raise RuntimeError(f"{game}: -checkBits {value} searched other moves than the reference")
            total["games"] += 1
            for search, base in zip(searches, reference):
                total["searches"] += 1
                total["hits"] += search["hits_search"] + search["hits_quiesce"]
                total["false_hits"] += search.get("false_hits", 0)
                total["rejected_moves"] += search.get("rejected_moves", 0)
                moved = search["engine_move"] != base["engine_move"]
                valued = search["value"] != base["value"]
                total["moves_changed"] += moved
                total["values_changed"] += valued
                total["nodes_changed"] += search["nodes"] != base["nodes"]
                search_rows.append({"game": os.path.basename(game), "move": search["move"],
                                    "check_bits": value, "engine_move": search["engine_move"],
                                    "value": search["value"], "nodes": search["nodes"],
                                    "hits": search["hits_search"] + search["hits_quiesce"],
                                    "false_hits": search.get("false_hits", 0),
                                    "rejected_moves": search.get("rejected_moves", 0),
                                    "move_changed": int(moved), "value_changed": int(valued)})
        rows.append(total)

    with open(os.path.join(args.out, "curve.csv"), "w", newline="") as handle:
        writer = csv.DictWriter(handle, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    with open(os.path.join(args.out, "searches.csv"), "w", newline="") as handle:
        writer = csv.DictWriter(handle, fieldnames=list(search_rows[0]))
        writer.writeheader()
        writer.writerows(search_rows)
    for row in rows:
        print(" ".join(f"{name}={value}" for name, value in row.items()))
    plot(rows, args, os.path.join(args.out, "false_hits"))
    return 0


def plot(rows: list[dict[str, Any]], args: argparse.Namespace, stem: str) -> None:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.stderr.write("check-bits-curve: matplotlib is missing (apt-get install python3-matplotlib); "
                         "no plot\n")
        return
    measured = sorted((row for row in rows if row["check_bits"] != FULL), key=lambda r: r["check_bits"])
    bits = [row["check_bits"] for row in measured]
    searches = measured[0]["searches"]
    figure, (upper, lower) = plt.subplots(2, 1, figsize=(8, 7), sharex=True,
                                          gridspec_kw={"height_ratios": [3, 2]})
    # A log axis cannot show 0: those points sit on the axis floor, marked.
    rates = [row["false_hits"] / row["hits"] if row["hits"] else 0.0 for row in measured]
    floor = min([rate for rate in rates if rate > 0] or [1e-6]) / 10
    upper.plot([b for b, r in zip(bits, rates) if r > 0], [r for r in rates if r > 0], marker="o",
               color="tab:blue", label="false hits per hit")
    upper.plot([b for b, r in zip(bits, rates) if r == 0], [floor] * rates.count(0.0), "x",
               color="tab:blue", markersize=9, label="no false hit")
    upper.set_yscale("log")
    upper.set_ylabel("false hits / hits")
    upper.grid(True, which="both", alpha=0.3)
    upper.legend(loc="upper right")
    # Counts on a log axis, so that the first changed searches show; a count
    # of 0 sits on the axis floor.
    for column, marker, colour, style, label in (
            ("nodes_changed", "o", "tab:gray", ":", "node count differs"),
            ("values_changed", "^", "tab:green", "--", "root value differs"),
            ("moves_changed", "s", "tab:red", "-", "move differs")):
        counts = [row[column] for row in measured]
        lower.plot(bits, [max(count, 0.5) for count in counts], marker=marker, color=colour,
                   linestyle=style, label=label)
    lower.set_yscale("log")
    lower.set_ylim(0.4, searches * 1.5)
    lower.set_ylabel(f"searches changed of {searches}\n(0 on the floor)")
    lower.set_xlabel("verification bits kept (-checkBits)")
    lower.grid(True, alpha=0.3)
    lower.legend(loc="upper right")
    upper.set_title(f"Key verification: {measured[0]['games']} games, depth {args.depth}, "
                    f"2^{args.bits} entries {args.engine_options}".strip())
    figure.tight_layout()
    figure.savefig(stem + ".png", dpi=120)
    figure.savefig(stem + ".svg")
    plt.close(figure)


if __name__ == "__main__":
    sys.exit(main())
