// Iterative-deepening search driver: the one entry into the search.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "board/movegen.h"
#include "eval/lines.h"

// One line per root move: as many as the generator can hand over.
constexpr int RootPathCount = MoveBufferSize;

extern PathMove* rootPaths[RootPathCount];
extern int32_t lastPrintedDepth;

void SearchBestMove(int8_t depthLimit, Move& move, int16_t& score);
double WallSeconds();
