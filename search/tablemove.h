// What the search makes of the table's entries: values counted from the
// root, and the moves completed for the position being searched and checked
// against it (the table keeps a move without its board).
#pragma once

#include <cstdint>

#include "base/types.h"
#include "eval/evaluate.h"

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

// The move of a data word, its captured piece and its promotion's colour
// taken from the board and the side to move.
Move MoveFromTable(uint32_t data);

// Whether a stored move can be played here; one that cannot is counted
// (illegalTableMoves) and, unless the table counts false hits, reported.
bool TableMoveFits(const Move& move);
