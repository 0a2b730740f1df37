// The search's own state: its counters, stop flag and root, the history
// table and the lines, in one instance that only the search writes.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "board/movegen.h"
#include "search/config.h"
#include "search/lines.h"

// What the search did with the table's entries in one search, by kind (the
// table counts its own probes and stores); printed only on request, but
// counted always, as plain increments cost less than a test of the request.
struct TableCounts {
    uint32_t hitsQuiesce;    // hits of the evaluation's own probe (the table's hits count all)
    uint32_t cuts[4];        // by flag: the stored value ended the node
    uint32_t windows[4];     // by flag: a stored bound narrowed the window only
    uint32_t moveFirst;      // stored moves tried before the generated ones
    uint32_t rejectedMoves;  // fitting the board but not legal, with a shadow key (-checkBits)
};

// The counts of one search, started afresh by the driver.
struct SearchCounts {
    uint32_t nodes;              // searched, and credited for stored subtrees under BigAll
    uint32_t credited;           // of those, the credited ones, which the node limit does not see
    uint32_t interior;
    uint32_t leaves;
    uint32_t quiescence;         // interior nodes of the capture search
    uint32_t illegalTableMoves;  // stored moves that did not fit the board
    TableCounts table;
};

// One line per root move: as many as the generator can hand over.
constexpr int RootPathCount = MoveBufferSize;

struct SearchState {
    SearchCounts counts;
    uint16_t startPly;  // the root's ply, from which mate distances count
    bool stop;          // set by the node limit, a poll, a shortest mate or "move now"
    SearchConfig config;  // of the search under way
    // The driver's look at the clock and the front end's input: called at
    // every interior node while set, true stops the search as the node limit
    // does. Unset the search runs to its depth or node limit.
    bool (*poll)();
    unsigned pollCount;  // calls of the poll, over all searches
    // A quiet move's credit per side, from- and to-square: 2^depth each time
    // it was best at a node of that depth (search/ordering.h).
    uint16_t history[2][SquareCount][SquareCount];
    PathMove* rootPaths[RootPathCount];
    int32_t lastPrintedDepth;  // the depth the thinking lines show
    double startTime;          // wall-clock seconds at the search's start
    LinePool lines;
    SearchProgress progress;   // for a status request; final after the search
    const Move* rootList;      // the root moves best first while a search runs, else null
};

// The single instance, at a fixed address like the position, so that every
// field is reached without a pointer.
extern SearchState searchState;

// Applies the node limit after the node count was raised; sets the stop flag when reached.
bool NodeLimitReached();
