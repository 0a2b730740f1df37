#!/bin/sh
# Perft speed of velmora-perft against stockfish on a few positions, as a
# table with the speed ratio (above 1: velmora is faster). Each program runs
# three times per position and its best CPU time (user + system, from GNU
# time) counts, which keeps the figures steady on a shared machine.
# Usage: bench/perft.sh [PERFT_BINARY] [STOCKFISH]
# (defaults: build/tools/velmora-perft and stockfish from PATH or /usr/games).
set -eu

perft=${1:-build/tools/velmora-perft}
stockfish=${2:-$(command -v stockfish || echo /usr/games/stockfish)}
[ -x "$perft" ] || { echo "ERROR: no perft binary at $perft" >&2; exit 1; }
[ -x "$stockfish" ] || { echo "ERROR: no stockfish at $stockfish" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "ERROR: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

# name|depth|fen
positions='initial|6|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
kiwipete|5|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
endgame|6|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
promotions|5|n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best_time FILE COMMAND...: runs the command three times with its output in
# FILE and prints the smallest CPU time in seconds.
best_time() {
    out=$1
    shift
    best=
    for run in 1 2 3; do
        /usr/bin/time -f '%U %S' -o "$work/time" "$@" > "$out"
        t=$(awk '{ print $1 + $2 }' "$work/time")
        best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b) ? a : b }')
    done
    echo "$best"
}

printf '%-11s %5s %12s %12s %12s %7s\n' position depth nodes velmora/s stockfish/s ratio
echo "$positions" | while IFS='|' read -r name depth fen; do
    ours=$(best_time "$work/ours" "$perft" "$depth" "$fen")
    printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" > "$work/commands"
    theirs=$(best_time "$work/theirs" sh -c "\"$stockfish\" < \"$work/commands\"")
    nodes=$(sed -n 's/^Nodes searched: //p' "$work/ours")
    theirs_nodes=$(sed -n 's/^Nodes searched: //p' "$work/theirs")
    [ "$nodes" = "$theirs_nodes" ] || echo "WARNING: $name: $nodes nodes, stockfish $theirs_nodes" >&2
    awk -v n="$nodes" -v a="$ours" -v b="$theirs" -v name="$name" -v d="$depth" 'BEGIN {
        if (a < 0.001) a = 0.001; if (b < 0.001) b = 0.001;
        printf "%-11s %5d %12d %12.0f %12.0f %7.2f\n", name, d, n, n / a, n / b, b / a }'
done
