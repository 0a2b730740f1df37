// Attack, check and pin detection for the side to move.
#pragma once

#include <bit>

#include "base/types.h"
#include "board/rays.h"

struct Checker {
    Square square;
    int16_t direction;  // ray offset from the king towards a sliding checker, 0 for knight or pawn
};

extern uint8_t checkCount;
extern Checker checkers[2];
extern int16_t pinDirection[SquareCount];

// The nearest of `pieces` (occupancy bits) on the ray from `from` along
// `line` (numbered as in rayMasks), NoSquare when the ray holds none of them.
inline Square FirstOccupied(Square from, int line, uint64_t pieces) {
    const uint64_t hits = rayMasks[from][line] & pieces;
    if (hits == 0) return NoSquare;
    return SquareOfBit(RayRises(line) ? std::countr_zero(hits) : 63 - std::countl_zero(hits));
}
// Those of `pawns`, of `colour`, that attack a square of `targets`, all at
// once: a capture is a shift by 7 or 9 bits, off the edge files.
constexpr uint64_t PawnsAttacking(uint64_t pawns, uint64_t targets, int colour) {
    return colour == White ? pawns & (((targets >> 7) & ~FileABits) | ((targets >> 9) & ~FileHBits))
                           : pawns & (((targets << 7) & ~FileHBits) | ((targets << 9) & ~FileABits));
}
// Whether a piece of `attacker` reaches `target`. The attackers are the
// position's; `occupancy` is what blocks a line: the position's own, or less
// a piece about to leave its square (a king, whose square must not shield the
// square it steps to).
bool IsAttacked(Square target, int attacker, uint64_t occupancy);
void FindChecksAndPins();

// A piece pinned along `pin` may still move along its pin line, either way.
constexpr bool PinAllows(int16_t pin, int direction) { return pin == 0 || pin == direction || pin == -direction; }

// An en-passant capture by the side to move, from `from`, of the pawn on
// `victim` removes two pawns from one rank: true when that opens the king's
// rank to an enemy rook or queen.
bool EnPassantExposesKing(Square from, Square victim);
