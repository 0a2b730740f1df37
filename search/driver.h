// Iterative-deepening search driver: the one entry into the search.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "search/config.h"

void SearchBestMove(const SearchConfig& config, Move& move, int16_t& score);
// Where the search under way stands; after a search, where it ended.
SearchProgress CurrentProgress();
// A new game's thinking lines show their own depths from the start again.
void ForgetPrintedDepth();
double WallSeconds();

// What one iteration took.
struct IterationCost {
    double seconds = 0;
    uint32_t nodes = 0;
};
// Whether the next iteration, `elapsed` seconds into the search, ends within
// `seconds`: it is taken to cost the last one's time times the growth of the
// nodes from the iteration before to the last (the effective branching
// factor, within its usual range; its upper end before there are two).
bool NextIterationFits(double elapsed, const IterationCost& last, const IterationCost& beforeLast, double seconds);
