// Search-wide state and counters, zeroed by the driver at every search start.
#pragma once

#include <cstdint>
#include <optional>

constexpr int16_t Infinity = 16000;   // window limit, and the value of an abandoned node
constexpr int16_t MateValue = 10000;  // a side mated k plies below the root scores k - 10000
constexpr int16_t MateBound = 9900;   // |value| >= this is a mate value

extern uint16_t startPly;
extern uint8_t stopSearch;
extern uint32_t nodeCount;
extern uint32_t nodeBase;
extern uint32_t interiorCount;
extern uint32_t leafCount;
extern uint32_t quiesCount;
extern uint32_t illegalTtMoves;  // stored moves that did not fit the board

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
extern TableCounts ttCounts;

// Mate values go into the table counted from the node that stores them and
// come out counted from the root of the search that reads them, so that they
// stay true across searches; `distance` is the node's plies below the root.
constexpr int16_t ValueToTable(int value, int distance) {
    if (value >= MateBound) return static_cast<int16_t>(value + distance);
    if (value <= -MateBound) return static_cast<int16_t>(value - distance);
    return static_cast<int16_t>(value);
}
constexpr int16_t ValueFromTable(int value, int distance) {
    if (value >= MateBound) return static_cast<int16_t>(value - distance);
    if (value <= -MateBound) return static_cast<int16_t>(value + distance);
    return static_cast<int16_t>(value);
}

void ResetSearchCounters();
// The search's node limit, none for a search without one.
extern std::optional<uint32_t> nodeLimit;
// The driver's look at the clock and the front end's input: called at every
// interior node while set, true stops the search as the node limit does.
// Unset the search runs to its depth or node limit.
extern bool (*searchPoll)();
// Applies the node limit after nodeCount was raised; sets stopSearch when reached.
bool NodeLimitReached();
