// Moves the GUI sends in coordinates (e2e4, e1g1 for castling, e7e8q), the
// form today's GUIs use in the standard protocol mode; the engine writes its
// own with CoordinateText.
#pragma once

#include "board/perft.h"
#include "base/types.h"

// The legal move of the current position that the text names (a promotion
// without its letter is a queen's); false when there is none. The move is
// not made.
bool FindCoordinateMove(const char* text, Move& move);
