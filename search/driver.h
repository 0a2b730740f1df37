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

// A front end's own thinking line and its clock's say over the deepening.
// Unset, the driver prints its thinking lines and deepens to the depth limit.
struct SearchReporting {
    // Instead of the printed thinking line, for each value of the first root
    // move found in a finished search of it (not for the fail markers); the
    // nodes are those searched, without the table's credited subtrees.
    void (*thinking)(int depth, int16_t value, double seconds, uint32_t nodes, const PathMove* line) = nullptr;
    // Before every iteration after the first; false ends the deepening.
    bool (*nextIteration)(int depth) = nullptr;
};
extern SearchReporting searchReporting;

void SearchBestMove(int8_t depthLimit, Move& move, int16_t& score);
double WallSeconds();
