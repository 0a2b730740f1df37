// The one global position: board, piece lists, sums and the per-ply stack.
// Moves are made and taken back on it in place (makemove.h); there are no
// copies of the position anywhere in the engine.
#pragma once

#include <initializer_list>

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
// The squares that hold a piece, one bit each (squareBits in board/rays.h),
// kept with every store to board[]: a ray's first piece is then the nearest
// bit of its mask.
extern uint64_t occupied;
extern uint8_t sideToMove;
extern PieceEntry pieceList[2][MaxPieces];
extern uint8_t pieceCount[2];
// The squares of the pieces of each code, as occupancy bits, kept with every
// store to board[] as `occupied` is (the attack tests' king lifts change
// board[] and `occupied` alone): the attack tests find the pieces that can
// reach a square by masks instead of visiting the lists. Indexed by the code
// itself, so that a store finds its set without arithmetic.
constexpr int PieceSetCount = MakePiece(White, King) + 1;
extern uint64_t pieceSets[PieceSetCount];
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

// All of a side's pieces.
inline uint64_t ColourSet(int colour) {
    uint64_t pieces = 0;
    for (PieceCode kind : {Pawn, Knight, Bishop, Rook, Queen, King}) pieces |= pieceSets[MakePiece(colour, kind)];
    return pieces;
}
// A side's pieces that move along diagonals, and along ranks and files.
inline uint64_t DiagonalSliderSet(int colour) {
    return pieceSets[MakePiece(colour, Bishop)] | pieceSets[MakePiece(colour, Queen)];
}
inline uint64_t OrthogonalSliderSet(int colour) {
    return pieceSets[MakePiece(colour, Rook)] | pieceSets[MakePiece(colour, Queen)];
}
