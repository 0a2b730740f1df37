// Replaying a stored game with a search at every move of one colour.
#pragma once

#include <cstdint>

#include "base/types.h"

void RunTest(int16_t moveNumber, int16_t colour, int16_t depth);

// One search to `depth`; with -searchTime 1 it prints the search's own CPU
// time, by the thread's clock, so that start-up and other processes stay out.
void SearchTimed(int16_t depth, Move& move, int16_t& score);
