// Counting the leaf nodes of the legal move tree, to check the generator and
// make/unmake against known totals.
#pragma once

#include <cstdint>
#include <string>

#include "base/types.h"

// Leaves at `depth` plies below the current position; the position is left
// as it was. The last ply is counted from the list length.
uint64_t Perft(int depth);

// Coordinate form of a move, as "e2e4" or "e7e8q".
std::string CoordinateText(const Move& move);
