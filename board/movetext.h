// The seven-character text in which the engine writes every move.
#pragma once

#include "base/types.h"

struct MoveText {
    char text[MoveTextSize];
};

extern char pieceChars[256];
// The side the engine plays, whose castlings read 0-0: the front end sets it,
// to the side to move before each search of the engine's.
extern uint8_t engineSide;

// What a move's text depends on besides the move itself, read before the
// move is made: the piece that moves, and whose turn it is for the engine.
struct MoveTextContext {
    PieceCode piece;
    uint8_t engineSide;
    uint8_t sideToMove;
};

void FillPieceChars();
MoveTextContext TextContextOf(const Move& move);  // call before the move is made
void WriteMoveText(const Move& move, const MoveTextContext& context, char* text);  // writes 8 bytes
MoveText FormatMoveText(const Move& move);  // call before the move is made
