#!/usr/bin/python3
"""Nodes per second of Velmora against fairymax on the benchmark positions
(bench/positions.txt), measured in rounds.

A round measures every position once with each program in turn, Velmora
first, so that both see the same load of a shared machine:
- Velmora: bench/search_bench repeats the position's fixed-depth search until
  the repetitions together take at least MIN_SECONDS, each from the same empty
  table and history, set up outside the timed part;
- fairymax: the position searched one ply deeper at a time until one search
  takes at least MIN_SECONDS (found once, in the first round), that search
  repeated until the repetitions together take MIN_SECONDS, each a fresh
  process with an empty table (bench/fairymax_search.py).
The ratio of a position in a round is Velmora's rate over fairymax's. Per
position the table shows the median over the rounds and its spread (the
lowest and highest round as per cent of the median); the overall figure is
the geometric mean over the positions of each round, and its median and
spread over the rounds.

Usage: search_ratio.py --search-bench PATH [--fairymax PATH] [--rounds N] [--min-seconds S]

After the table come lines for scripts:
    ratio KIND MEDIAN LOW% HIGH%    (KIND: all, pinned, deep)
"""

import argparse
import math
import statistics
import subprocess
import sys

import bench_positions
import fairymax_search

MIN_ROUNDS = 1


def velmora_rate(search_bench, position, min_seconds):
    """(nodes per repetition, repetitions, seconds, nodes per second)."""
    out = subprocess.run([search_bench, "--min-seconds", str(min_seconds), str(position.number)],
                         check=True, capture_output=True, text=True).stdout.split()
    number, kind, depth, nodes, repetitions, seconds, rate = out
    if int(number) != position.number or kind != position.kind or int(depth) != position.depth:
        raise SystemExit(f"ERROR: search_bench answered for another position: {' '.join(out)}")
    return int(nodes), int(repetitions), float(seconds), float(rate)


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))


def spread(values):
    """Median, and the lowest and highest value as per cent off the median."""
    middle = statistics.median(values)
    return middle, 100.0 * (min(values) - middle) / middle, 100.0 * (max(values) - middle) / middle


def measure(args, positions):
    """ratios[position number] = [ratio of each round]; also the last
    round's figures of each position for the table."""
    fairymax_depth = {}
    ratios = {p.number: [] for p in positions}
    last = {}
    centiseconds = round(args.min_seconds * 100)
    for round_number in range(1, args.rounds + 1):
        print(f"round {round_number} of {args.rounds}", file=sys.stderr, flush=True)
        for p in positions:
            nodes, repetitions, seconds, rate = velmora_rate(args.search_bench, p, args.min_seconds)
            first = None
            if p.number not in fairymax_depth:
                depth, first_nodes, first_centiseconds = fairymax_search.deepened(args.fairymax, p.fen, p.depth,
                                                                                  centiseconds)
                fairymax_depth[p.number] = depth
                first = (first_nodes, first_centiseconds)
            f_repetitions, f_nodes, f_centiseconds = fairymax_search.timed(
                args.fairymax, p.fen, fairymax_depth[p.number], centiseconds, first)
            f_rate = f_nodes * 100.0 / max(f_centiseconds, 1)
            ratios[p.number].append(rate / f_rate)
            last[p.number] = (nodes, repetitions, seconds, rate, fairymax_depth[p.number],
                              f_nodes // f_repetitions, f_repetitions, f_centiseconds / 100.0, f_rate)
    return ratios, last


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--search-bench", required=True, help="the bench/search_bench binary")
    parser.add_argument("--fairymax", default="/usr/games/fairymax", help="default: %(default)s")
    parser.add_argument("--rounds", type=int, default=5, help="rounds (default %(default)s)")
    parser.add_argument("--min-seconds", type=float, default=1.0,
                        help="least time of each measurement (default %(default)s)")
    args = parser.parse_args()
    if args.rounds < MIN_ROUNDS or args.min_seconds <= 0:
        parser.error("--rounds must be at least 1 and --min-seconds positive")
    positions = bench_positions.positions()
    ratios, last = measure(args, positions)

    print(f"{'no':<3} {'kind':<6} {'phase':<16} {'dep':>3} {'nodes':>9} {'reps':>4} {'velmora/s':>10} | "
          f"{'dep':>3} {'nodes':>9} {'reps':>4} {'fmax/s':>9} | {'ratio':>6} {'low%':>6} {'high%':>6}")
    for p in positions:
        nodes, repetitions, _, rate, f_depth, f_nodes, f_repetitions, _, f_rate = last[p.number]
        middle, low, high = spread(ratios[p.number])
        print(f"{p.number:<3} {p.kind:<6} {p.phase:<16} {p.depth:>3} {nodes:>9} {repetitions:>4} {rate:>10.0f} | "
              f"{f_depth:>3} {f_nodes:>9} {f_repetitions:>4} {f_rate:>9.0f} | {middle:>6.2f} {low:>+6.1f} {high:>+6.1f}")
    print("(nodes and rates of the last round; reps: repetitions in it; ratio: median of "
          f"{args.rounds} rounds, low and high: its extreme rounds off the median)")
    summaries = []
    for kind, members in (("all", positions), ("pinned", [p for p in positions if p.kind == "pinned"]),
                          ("deep", [p for p in positions if p.kind == "deep"])):
        if not members:
            continue
        per_round = [geometric_mean([ratios[p.number][r] for p in members]) for r in range(args.rounds)]
        middle, low, high = spread(per_round)
        group = "all positions" if kind == "all" else f"the {kind} positions"
        print(f"Geometric mean over {group}: {middle:.2f} "
              f"(rounds {', '.join(f'{v:.2f}' for v in per_round)})")
        summaries.append(f"ratio {kind} {middle:.3f} {low:.1f} {high:.1f}")
    for line in summaries:
        print(line)


if __name__ == "__main__":
    main()
