// The fixed positions of the search benchmark, from several game phases, and
// the search of one of them with the default settings. The benchmark times
// these searches; a test pins the sum of their node counts (the signature),
// which only a change of the search's behaviour can move.
#pragma once

#include <cstdint>
#include <string>

#include "base/searchstate.h"
#include "base/settings.h"
#include "base/types.h"
#include "board/fen.h"
#include "search/driver.h"
#include "table/ttable.h"

struct BenchPosition {
    const char* phase;
    const char* fen;
    int depth;
};

inline constexpr BenchPosition benchPositions[] = {
    {"opening", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"opening", "r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq d3 0 3", 5},
    {"middlegame", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    {"middlegame", "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10", 5},
    {"late middlegame", "2r3k1/p4pp1/1p2p2p/8/3P4/P3PN2/5PPP/2R3K1 w - - 0 25", 6},
    {"endgame", "8/5pk1/6p1/2p5/2P2P2/3K4/6PP/8 w - - 0 40", 9},
    {"endgame", "8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60", 7},
};

struct BenchResult {
    uint32_t nodes;  // as reported: nodeCount less nodeBase
    Move move;
};

// Default settings with a fresh table; no thinking lines. The search's own
// lines still go to standard output, which the caller may redirect.
inline BenchResult SearchBenchPosition(const BenchPosition& position) {
    SetDefaultSettings();
    postThinking = 0;
    runProtocol = 0;
    moveNow = 0;
    TtAllocate(nrTtBits, twoLevelTable != 0);
    std::string error;
    SetupFromFen(position.fen, error);
    Move move{NoSquare, NoSquare, Empty, Empty, 0};
    int16_t score = 0;
    SearchBestMove(static_cast<int8_t>(position.depth), move, score);
    return BenchResult{nodeCount, move};
}
