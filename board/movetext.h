// The seven-character text in which the engine writes every move.
#pragma once

#include "base/types.h"

struct MoveText {
    char text[MoveTextSize];
};

extern char pieceChars[256];

void FillPieceChars();
MoveText FormatMoveText(const Move& move);  // call before the move is made
void FormatMoveText(const Move& move, char* text);  // writes 8 bytes
