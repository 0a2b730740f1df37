// Attack, check and pin detection for the side to move.
#pragma once

#include <bit>

#include "base/types.h"
#include "board/rays.h"

struct Checker {
    Square square;
    int16_t direction;  // ray offset from the king towards a sliding checker, 0 for knight or pawn
};

// The checks on the side to move and its pinned pieces, as FindChecksAndPins
// finds them.
struct ChecksAndPins {
    uint8_t checkCount;   // more than 2 only in a position that no game reaches
    Checker checkers[2];  // the first two in scan order; an unused slot has direction 0
    uint64_t pinned;      // the side's pieces pinned to its king, as occupancy bits
    Square king;          // that king's square, NoSquare on a board without one
};

// Where the difference `to - from` sits in the line tables (board/rays.h):
// unsigned, so that no index needs sign extending.
inline unsigned LineIndex(Square to, Square from) { return static_cast<unsigned>(to + LineOffset - from); }
// The line (numbered as in rayMasks) that joins two aligned squares, from
// `from` towards `to`.
inline int LineTowards(Square to, Square from) { return stepIndexes[LineIndex(to, from)]; }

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
ChecksAndPins FindChecksAndPins();

// The ray offset from the king towards the pinned piece on `square`, which is
// the line it may still move along, either way; 0 for a piece not pinned.
// Inlined: the generators ask it of nearly every piece, and the answer is
// nearly always the first test's.
[[gnu::always_inline]] inline int16_t PinDirection(const ChecksAndPins& checks, Square square) {
    if ((checks.pinned & squareBits[square]) == 0) return 0;
    const int line = LineTowards(square, checks.king);
    return line < 4 ? diagonalDirections[line] : orthogonalDirections[line - 4];
}
// The squares next to the king on the line of a checker that slides, both
// ways, but the checker's own: the checker attacks each, the one behind the
// king through the king's square, so a step there is refused without an
// attack test (which, with the king's square occupied, would miss that one).
inline uint64_t CheckingLineSteps(const ChecksAndPins& checks, Square king) {
    constexpr uint8_t oppositeLine[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    uint64_t steps = 0;
    for (const Checker& checker : checks.checkers) {
        if (checker.direction == 0) continue;
        const int line = LineTowards(checker.square, king);
        steps |= (rayMasks[king][line] | rayMasks[king][oppositeLine[line]]) & ~squareBits[checker.square];
    }
    return kingMasks[king] & steps;
}

// A piece pinned along `pin` may still move along its pin line, either way.
constexpr bool PinAllows(int16_t pin, int direction) { return pin == 0 || pin == direction || pin == -direction; }

// An en-passant capture by the side to move, from `from`, of the pawn on
// `victim` removes two pawns from one rank: true when that opens the king's
// rank to an enemy rook or queen.
bool EnPassantExposesKing(Square from, Square victim);
