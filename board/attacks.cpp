#include "board/attacks.h"

#include <bit>
#include <initializer_list>

#include "board/lineattacks.h"
#include "board/position.h"
#include "board/rays.h"

namespace {

constexpr int LinePlus1 = 6;   // orthogonalDirections[2] in the line bits
constexpr int LineMinus1 = 7;  // orthogonalDirections[3]

// The attacker's sliders that stand on one of `target`'s lines of their own
// kind (a diagonal span holds no rook, an orthogonal one no bishop), blocked
// or not.
inline uint64_t SlidersInLine(Square target, int attacker) {
    const uint64_t* spans = lineSpans[target];
    return (DiagonalSliderSet(attacker) & spans[DiagonalSpan]) | (OrthogonalSliderSet(attacker) & spans[OrthogonalSpan]);
}

void AddChecker(ChecksAndPins& checks, Square square, int16_t direction) {
    if (checks.checkCount < 2) checks.checkers[checks.checkCount] = Checker{square, direction};
    ++checks.checkCount;
}

// The scan order of the king's lines, in which sliding checkers are listed:
// each diagonal before the orthogonal line of the same index.
constexpr int ScanPlace(int line) { return 2 * (line & 3) + (line >> 2); }
inline int16_t LineDirection(int line) { return line < 4 ? diagonalDirections[line] : orthogonalDirections[line - 4]; }

// The checkers and pins the masks have found: `sliders`, the enemy sliders on
// a line of their kind through the king, each checking when no piece stands
// between and pinning the one piece between when that piece is ours; then the
// enemy knights and pawns of `near`, which check. Out of line: most kings have
// neither.
[[gnu::noinline]] void AddChecksAndPins(ChecksAndPins& checks, uint64_t sliders, uint64_t near, int us) {
    const Square king = checks.king;
    unsigned checkingPlaces = 0;
    Square checkerAt[8];
    for (; sliders != 0; sliders &= sliders - 1) {
        const Square from = SquareOfBit(std::countr_zero(sliders));
        const int line = LineTowards(from, king);
        const uint64_t between = occupied & (rayMasks[king][line] ^ rayMasks[from][line]) & ~squareBits[from];
        if (between == 0) {
            checkingPlaces |= 1u << ScanPlace(line);
            checkerAt[ScanPlace(line)] = from;
        } else if ((between & (between - 1)) == 0 && (between & colourSets[us]) != 0) {
            checks.pinned |= between;
        }
    }
    for (; checkingPlaces != 0; checkingPlaces &= checkingPlaces - 1) {
        const int place = std::countr_zero(checkingPlaces);
        AddChecker(checks, checkerAt[place], LineDirection(place / 2 + 4 * (place & 1)));
    }
    if (near == 0) return;
    // Knights in the order of the king's jumps, then pawns; the NoSquare
    // entries have no bit.
    for (Square s : knightSteps[king])
        if ((near & squareBits[s]) != 0) AddChecker(checks, s, 0);
    for (Square s : pawnCaptureSquares[us][king])
        if ((near & squareBits[s]) != 0) AddChecker(checks, s, 0);
}

}  // namespace

// A slider in line counts when it is the only piece of the squares from the
// target up to it (the target's ray less the slider's own), a knight, the
// king or a pawn when it stands a jump, a step or a capture away.
bool IsAttacked(Square target, int attacker, uint64_t occupancy) {
    for (uint64_t sliders = SlidersInLine(target, attacker); sliders != 0; sliders &= sliders - 1) {
        const Square from = SquareOfBit(std::countr_zero(sliders));
        const int d = LineTowards(from, target);
        if ((occupancy & (rayMasks[target][d] ^ rayMasks[from][d])) == squareBits[from]) return true;
    }
    if ((PieceSet(attacker, Knight) & knightMasks[target]) != 0) return true;
    // NoSquare, a board without the king, has no bit.
    if ((squareBits[kingSquare[attacker]] & kingMasks[target]) != 0) return true;
    return (PieceSet(attacker, Pawn) & pawnCaptureMasks[1 - attacker][target]) != 0;
}

// A king on another rank cannot be exposed this way: the side is not in check
// along the pawns' rank, and no other line changes.
bool EnPassantExposesKing(Square from, Square victim) {
    const int us = sideToMove;
    const Square king = kingSquare[us];
    if (RankOf(king) != RankOf(from)) return false;
    const uint64_t rest = occupied & ~(squareBits[from] | squareBits[victim]);
    const uint64_t rank = rayMasks[king][LinePlus1] | rayMasks[king][LineMinus1];
    return (OrthogonalAttacks(king, rest) & rank & OrthogonalSliderSet(1 - us)) != 0;
}

ChecksAndPins FindChecksAndPins() {
    const int us = sideToMove;
    const int them = 1 - us;
    const Square king = kingSquare[us];
    ChecksAndPins checks{0, {{NoSquare, 0}, {NoSquare, 0}}, 0, king};
    if (king == NoSquare) return checks;  // a board without pieces
    const uint64_t sliders = SlidersInLine(king, them);
    const uint64_t near = (PieceSet(them, Knight) & knightMasks[king]) |
                          (PieceSet(them, Pawn) & pawnCaptureMasks[us][king]);
    if ((sliders | near) != 0) AddChecksAndPins(checks, sliders, near, us);
    return checks;
}
