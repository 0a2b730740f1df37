// Whether the side to move has a legal move at all, decided from the check and
// pin information without generating the moves. The evaluation asks this at
// every node to tell mate and stalemate from a position that can be played on.
#pragma once

#include "base/types.h"

// Precondition: FindChecksAndPins has run for the current position.
bool SideToMoveHasMove();
// The king on `king` (of the side to move) can step or castle.
bool KingHasMove(Square king);
// The pawn on `from` (of the side to move) can push or capture.
bool PawnHasMove(Square from);
