#!/bin/sh
# Perft speed of velmora-perft against stockfish on a few positions, as a
# table with the speed ratio. Usage: bench/perft.sh [PERFT_BINARY] [STOCKFISH]
# (defaults: build/tools/velmora-perft and stockfish from PATH or /usr/games).
set -eu

perft=${1:-build/tools/velmora-perft}
stockfish=${2:-$(command -v stockfish || echo /usr/games/stockfish)}
[ -x "$perft" ] || { echo "ERROR: no perft binary at $perft" >&2; exit 1; }
[ -x "$stockfish" ] || { echo "ERROR: no stockfish at $stockfish" >&2; exit 1; }

# name|depth|fen
positions='initial|6|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
kiwipete|5|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
endgame|6|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
promotions|5|n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1'

now_ms() { date +%s%3N; }

printf '%-11s %5s %12s %12s %12s %7s\n' position depth nodes velmora/s stockfish/s ratio
echo "$positions" | while IFS='|' read -r name depth fen; do
    start=$(now_ms)
    nodes=$("$perft" "$depth" "$fen" | sed -n 's/^Nodes searched: //p')
    ours=$(( $(now_ms) - start ))
    start=$(now_ms)
    theirs_nodes=$(printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" | "$stockfish" |
        sed -n 's/^Nodes searched: //p')
    theirs=$(( $(now_ms) - start ))
    [ "$nodes" = "$theirs_nodes" ] || echo "WARNING: $name: $nodes nodes, stockfish $theirs_nodes" >&2
    awk -v n="$nodes" -v a="$ours" -v b="$theirs" -v name="$name" -v d="$depth" 'BEGIN {
        if (a < 1) a = 1; if (b < 1) b = 1;
        printf "%-11s %5d %12d %12.0f %12.0f %7.2f\n", name, d, n, n * 1000 / a, n * 1000 / b, b / a }'
done
