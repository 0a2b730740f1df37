// Static evaluation: mate, stalemate, the in-check
// marker, or the material and piece-square balance tightened by a table bound.
#pragma once

#include "base/types.h"

constexpr uint8_t ProbeYourself = 254;   // probeCode: Evaluate probes the table itself
constexpr uint8_t NoTableInfo = 255;     // probeCode: no table information

int16_t Evaluate(uint8_t probeCode, int16_t storedValue, uint8_t storedBound, uint32_t storedCount);
