// The one global position: board, piece lists, sums and the per-ply stack.
// Moves are made and taken back on it in place (makemove.h); there are no
// copies of the position anywhere in the engine.
#pragma once

#include "base/types.h"

struct PieceEntry {
    Square square;
    PieceCode code;
};

// Castling-right bits.
constexpr uint8_t WhiteShortRight = 1;
constexpr uint8_t WhiteLongRight = 2;
constexpr uint8_t BlackShortRight = 4;
constexpr uint8_t BlackLongRight = 8;
constexpr uint8_t AllCastlingRights = 15;
constexpr uint8_t CastlingRight(int colour, bool kingSide) {
    if (colour == White) return kingSide ? WhiteShortRight : WhiteLongRight;
    return kingSide ? BlackShortRight : BlackLongRight;
}

constexpr Square NoEpSquare = 1;  // 0 must never be stored: see the pawn-capture table

extern PieceCode board[BoardSize];
extern uint8_t sideToMove;
extern PieceEntry pieceList[2][MaxPieces];
extern uint8_t pieceCount[2];
extern uint8_t pieceIndex[SquareCount];
extern Square kingSquare[2];
extern uint32_t material[2];
extern int16_t positionalSum[2];

extern uint16_t ply;
extern uint8_t castlingRights[MaxPlies];
extern Square epSquare[MaxPlies];
extern HashKey positionKey[MaxPlies];
extern uint16_t lastIrreversiblePly[MaxPlies];
extern Square lastToSquare;
