#!/bin/sh
# Nodes per second of fairymax at fixed depths, to set beside search_bench.
# Positions are reached by moves from the start (fairymax takes no FEN):
# the opening, an open game after five plies, and a queen's gambit line.
#
#   bench/compare_fairymax.sh [depth]
#
# WAIT (seconds, default 25) bounds the time given to each search.
# Prints, per position, fairymax's nodes, seconds and nodes per second from
# its last thinking line (time in centiseconds).
depth=${1:-8}
fairymax=${FAIRYMAX:-/usr/games/fairymax}

run() {
    moves=$1
    {
        printf 'xboard\nprotover 2\nnew\nforce\n'
        for m in $moves; do printf '%s\n' "$m"; done
        printf 'level 1 600 0\nsd %s\npost\ngo\n' "$depth"
        sleep "${WAIT:-25}"
        printf 'quit\n'
    } | timeout "$((${WAIT:-25} + 10))" "$fairymax" 2>/dev/null | awk '
        /^move / { exit }
        $1 ~ /^[0-9]+$/ && NF >= 4 { nodes = $4; cs = $3 }
        END { if (cs > 0) printf "%10d %8.2f %12.0f\n", nodes, cs / 100, nodes / (cs / 100) }'
}

printf '%-14s %10s %8s %12s\n' position nodes seconds nodes/s
printf '%-14s ' start; run ""
printf '%-14s ' open-game; run "e2e4 e7e5 g1f3 b8c6 d2d4"
printf '%-14s ' queens-gambit; run "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7"
