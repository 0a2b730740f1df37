// Attack, check and pin detection for the side to move.
#pragma once

#include "base/types.h"

struct Checker {
    Square square;
    int16_t direction;  // ray offset from the king towards a sliding checker, 0 for knight or pawn
};

extern uint8_t checkCount;
extern Checker checkers[2];
extern int16_t pinDirection[SquareCount];

// Walks up to `slots` entries of a ray; true with the first occupied square and its code.
bool FirstPieceOnRay(const Square* ray, int slots, Square& square, PieceCode& code);
bool IsAttacked(Square target, int attacker);
void FindChecksAndPins();

// A piece pinned along `pin` may still move along its pin line, either way.
constexpr bool PinAllows(int16_t pin, int direction) { return pin == 0 || pin == direction || pin == -direction; }

// An en-passant capture by the side to move, from `from`, of the pawn on
// `victim` removes two pawns from one rank: true when that opens the king's
// rank to an enemy rook or queen.
bool EnPassantExposesKing(Square from, Square victim);
