// The table's moves in the position being searched: the table keeps a move
// without its board, the search completes it and checks that it fits.
#pragma once

#include <cstdint>

#include "base/types.h"

// The move of a data word, its captured piece and its promotion's colour
// taken from the board and the side to move.
Move MoveFromTable(uint32_t data);

// Whether a stored move can be played here; one that cannot is counted
// (illegalTtMoves) and, unless the table counts false hits, reported.
bool TableMoveFits(const Move& move);
