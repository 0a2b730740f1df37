// Matching a typed move against the legal moves and playing it.
#pragma once

#include "base/settings.h"
#include "base/types.h"

// Plies kept free at the end of the ply stack for a search from the last game
// position: MaxDepth plies of the node search plus 120 for the capture search
// below it (each of its plies out of check captures or promotes, which 30
// captures and 16 promotions bound, and check evasions can at most double that).
constexpr int SearchPlyReserve = MaxDepth + 120;
constexpr int MaxGamePlies = MaxPlies - SearchPlyReserve;

// True while the game may grow by one more move; otherwise prints why not.
bool RoomForGameMove();

// The text (at most 255 characters) is normalised in a private copy, so the
// caller's buffer is left as it was.
void PlayTypedMove(const char* text);
