// Static evaluation: the material and piece-square balance of the side to
// move, tightened by a table bound, on the scale the search's values share.
#pragma once

#include <cstdint>

#include "table/ttable.h"

constexpr int16_t Infinity = 16000;   // window limit, and the value of an abandoned node
constexpr int16_t MateValue = 10000;  // a side mated k plies below the root scores k - 10000
constexpr int16_t MateBound = 9900;   // |value| >= this is a mate value

// The balance of a side not in check that can move, tightened by the stored
// value or bound of its position (null: none).
int16_t TightenedBalance(const TtResult* stored);
