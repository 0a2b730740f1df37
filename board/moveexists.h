// Whether the side to move has a legal move at all, decided from the check and
// pin information without generating the moves. The evaluation asks this at
// every node to tell mate and stalemate from a position that can be played on.
#pragma once

#include "base/types.h"
#include "board/attacks.h"

// Each takes the position's checks and pins as FindChecksAndPins returns them.
bool SideToMoveHasMove(const ChecksAndPins& checks);
// The king on `king` (of the side to move) can step or castle.
bool KingHasMove(const ChecksAndPins& checks, Square king);
// The pawn on `from` (of the side to move) can push or capture.
bool PawnHasMove(const ChecksAndPins& checks, Square from);
