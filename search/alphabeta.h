// Fail-soft principal-variation alpha-beta node search.
#pragma once

#include <cstdint>

#include "search/lines.h"

bool IsDraw();
int16_t AlphaBeta(int8_t depth, int16_t alpha, int16_t beta, PathMove** line);
