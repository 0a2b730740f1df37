// Capture-only quiescence search below the depth-0 leaves.
#pragma once

#include <cstdint>

#include "eval/lines.h"

int16_t Quiesce(int16_t alpha, int16_t beta, PathMove** line, uint8_t probeCode, int16_t storedValue,
                uint8_t storedBound, uint32_t storedCount);
