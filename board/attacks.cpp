#include "board/attacks.h"

#include <bit>
#include <initializer_list>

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

inline bool HoldsPiece(Square square, int colour, PieceCode kinds) {
    const PieceCode code = board[square];
    return (code & kinds) != 0 && ColourOf(code) == colour;
}

void AddChecker(ChecksAndPins& checks, Square square, int16_t direction) {
    if (checks.checkCount < 2) checks.checkers[checks.checkCount] = Checker{square, direction};
    ++checks.checkCount;
}

// One line from the king: the first piece is either a checker (an enemy slider
// of the line's kind) or, when it is our own, possibly pinned by the next one.
inline void ScanLineFromKing(ChecksAndPins& checks, int line, int16_t direction, PieceCode sliders, int us,
                             int them) {
    const Square s = FirstOccupied(checks.king, line, occupied);
    if (s == NoSquare) return;
    if (ColourOf(board[s]) == us) {
        const Square t = FirstOccupied(s, line, occupied);
        if (t != NoSquare && HoldsPiece(t, them, sliders)) checks.pinned |= squareBits[s];
    } else if (HoldsPiece(s, them, sliders)) {
        AddChecker(checks, s, direction);
    }
}

}  // namespace

// A slider in line counts when it is the only piece of the squares from the
// target up to it (the target's ray less the slider's own), a knight, the
// king or a pawn when it stands a jump, a step or a capture away.
bool IsAttacked(Square target, int attacker, uint64_t occupancy) {
    for (uint64_t sliders = SlidersInLine(target, attacker); sliders != 0; sliders &= sliders - 1) {
        const Square from = SquareOfBit(std::countr_zero(sliders));
        const int d = std::countr_zero(unsigned{lineBits[LineIndex(from, target)]});
        if ((occupancy & (rayMasks[target][d] ^ rayMasks[from][d])) == squareBits[from]) return true;
    }
    if ((pieceSets[MakePiece(attacker, Knight)] & knightMasks[target]) != 0) return true;
    // NoSquare, a board without the king, has no bit.
    if ((squareBits[kingSquare[attacker]] & kingMasks[target]) != 0) return true;
    return (pieceSets[MakePiece(attacker, Pawn)] & pawnCaptureMasks[1 - attacker][target]) != 0;
}

// A king on another rank cannot be exposed this way: the side is not in check
// along the pawns' rank, and no other line changes.
bool EnPassantExposesKing(Square from, Square victim) {
    const int us = sideToMove;
    const Square king = kingSquare[us];
    if (RankOf(king) != RankOf(from)) return false;
    const uint64_t rest = occupied & ~(squareBits[from] | squareBits[victim]);
    for (int line : {LinePlus1, LineMinus1}) {
        const Square s = FirstOccupied(king, line, rest);
        if (s != NoSquare && IsEnemy(board[s], us) && IsKind(board[s], OrthogonalSliders)) return true;
    }
    return false;
}

ChecksAndPins FindChecksAndPins() {
    const int us = sideToMove;
    const int them = 1 - us;
    const Square king = kingSquare[us];
    ChecksAndPins checks{0, {{NoSquare, 0}, {NoSquare, 0}}, 0, king};
    if (king == NoSquare) return checks;  // a board without pieces
    // Only lines that hold an enemy slider of their kind can check or pin;
    // the others are not walked.
    unsigned lines = 0;
    for (uint64_t sliders = SlidersInLine(king, them); sliders != 0; sliders &= sliders - 1)
        lines |= lineBits[LineIndex(SquareOfBit(std::countr_zero(sliders)), king)];
    // Only the indices d that have a line of either kind are visited, in order.
    for (unsigned pending = (lines | lines >> 4) & 0xFu; pending != 0; pending &= pending - 1) {
        const int d = std::countr_zero(pending);
        if (lines & (1u << d)) ScanLineFromKing(checks, d, diagonalDirections[d], DiagonalSliders, us, them);
        if (lines & (16u << d)) ScanLineFromKing(checks, 4 + d, orthogonalDirections[d], OrthogonalSliders, us, them);
    }
    // A knight that stands a jump away is found square by square, so that
    // checkers keep the order of the king's jumps.
    const PieceCode knight = MakePiece(them, Knight);
    if ((pieceSets[knight] & knightMasks[king]) != 0) {
        for (Square s : knightSteps[king]) {
            if (s == NoSquare) break;
            if (board[s] == knight) AddChecker(checks, s, 0);
        }
    }
    // The NoSquare entries read board[NoSquare], OffBoard.
    const PieceCode pawn = MakePiece(them, Pawn);
    if ((pieceSets[pawn] & pawnCaptureMasks[us][king]) != 0) {
        for (Square s : pawnCaptureSquares[us][king])
            if (board[s] == pawn) AddChecker(checks, s, 0);
    }
    return checks;
}
