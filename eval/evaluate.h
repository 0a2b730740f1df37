// Static evaluation with its legal-move test: mate, stalemate, the in-check
// marker, or the material and piece-square balance tightened by a table bound.
#pragma once

#include "board/types.h"

constexpr uint8_t ProbeYourself = 254;   // probeCode: Evaluate probes the table itself
constexpr uint8_t NoTableInfo = 255;     // probeCode: no table information

// Square tests shared with the quiescence search's capture generation.
constexpr bool IsEnemyPiece(PieceCode code, int side) {
    return code != Empty && code != OffBoard && ColourOf(code) != side;
}
// A pinned piece may still move along its pin line, either way.
constexpr bool PinAllows(int16_t pin, int direction) { return pin == 0 || pin == direction || pin == -direction; }

int16_t Evaluate(uint8_t probeCode, int16_t storedValue, uint8_t storedBound, uint32_t storedCount);
bool KingHasMove(Square king);
bool PawnHasMove(Square from);
