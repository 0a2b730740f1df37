// Fail-soft principal-variation alpha-beta node search.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "search/lines.h"

bool IsDraw();
int16_t AlphaBeta(int8_t depth, int16_t alpha, int16_t beta, PathMove** line);

// A node this deep in the ply stack searches no further moves of its own: it
// is handled as a quiescence leaf, which keeps the capture search below it
// (bounded by captures, promotions and check evasions) inside the stack. Game
// positions stay far enough below it that no normal search reaches it.
constexpr int QuiescePlyReserve = 120;
constexpr int NodeSearchPlyLimit = MaxPlies - QuiescePlyReserve;
