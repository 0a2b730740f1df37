// Replaying a stored game with a search at every move of one colour.
#pragma once

#include <cstdint>

void RunTest(int16_t moveNumber, int16_t colour, int16_t depth);
