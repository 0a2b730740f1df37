// Iterative-deepening search driver: the one entry into the search.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "search/config.h"

void SearchBestMove(const SearchConfig& config, Move& move, int16_t& score);
// A new game's thinking lines show their own depths from the start again.
void ForgetPrintedDepth();
double WallSeconds();
