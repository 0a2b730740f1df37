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
// The squares that hold a piece, one bit each (squareBits in board/rays.h),
// kept with every store to board[]: a ray's first piece is then the nearest
// bit of its mask.
extern uint64_t occupied;
extern uint8_t sideToMove;
extern PieceEntry pieceList[2][MaxPieces];
extern uint8_t pieceCount[2];
// Which slots of each side's piece list hold a slider (bishop, rook, queen)
// and which a knight, bit i for slot i: the attack tests visit just those.
extern uint16_t sliderSlots[2];
extern uint16_t knightSlots[2];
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

// The slot masks' bits for a piece of `code` standing in `slot`, set or cleared.
inline void MarkSlot(int colour, int slot, PieceCode code) {
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    sliderSlots[colour] = static_cast<uint16_t>((sliderSlots[colour] & ~bit) |
                                                ((code & (DiagonalSliders | OrthogonalSliders)) ? bit : 0));
    knightSlots[colour] = static_cast<uint16_t>((knightSlots[colour] & ~bit) | ((code & Knight) ? bit : 0));
}

// The piece in slot `to` leaves the list and the entry of slot `from` takes
// its place (from == to: the last entry itself leaves); slot `from` ends clear.
inline void MoveSlotMarks(int colour, int from, int to) {
    const unsigned toBit = 1u << to;
    const unsigned fromBit = 1u << from;
    const auto moved = [toBit, fromBit](unsigned mask) {
        const unsigned rest = mask & ~toBit;
        return static_cast<uint16_t>((rest & ~fromBit) | ((rest & fromBit) != 0 ? toBit : 0));
    };
    const uint16_t sliders = moved(sliderSlots[colour]);
    const uint16_t knights = moved(knightSlots[colour]);
    sliderSlots[colour] = sliders;
    knightSlots[colour] = knights;
}
