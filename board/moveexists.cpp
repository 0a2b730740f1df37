#include "board/moveexists.h"

#include <bit>
#include <cstdio>

#include "base/fatal.h"
#include "board/attacks.h"
#include "board/lineattacks.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rays.h"

namespace {

// Indexed by colour: the rank a double step reaches.
constexpr int DoubleStepTargetRank[2] = {5, 4};
constexpr int PawnForward[2] = {-16, 16};
constexpr int FileStep = 16;
constexpr int RankBits = 8;  // a step forward in the occupancy bits

// The pawns of `side` with an empty square ahead, all at once.
inline uint64_t PawnsWithRoomAhead(int side) {
    const uint64_t pawns = PieceSet(side, Pawn);
    return side == White ? pawns & (~occupied >> RankBits) : pawns & (~occupied << RankBits);
}

// The knights and sliders of the side to move that may answer a single
// check: a pinned piece may not, as its line and the checking line meet only
// at the king.
struct Answerers {
    uint64_t knights;
    uint64_t diagonal;
    uint64_t orthogonal;
};

inline bool AnswererReaches(const Answerers& answerers, Square target) {
    return (knightMasks[target] & answerers.knights) != 0 ||
           ((lineSpans[target][DiagonalSpan] & answerers.diagonal) != 0 &&
            (DiagonalAttacks(target, occupied) & answerers.diagonal) != 0) ||
           ((lineSpans[target][OrthogonalSpan] & answerers.orthogonal) != 0 &&
            (OrthogonalAttacks(target, occupied) & answerers.orthogonal) != 0);
}

// A pawn push onto an empty square: one step, or a double step over an empty
// square from the start rank.
bool PawnReaches(const ChecksAndPins& checks, Square target, int side) {
    PieceCode pawn = MakePiece(side, Pawn);
    Square behind = pawnSteps[1 - side][target].single;
    if (board[behind] == Empty && RankOf(target) == DoubleStepTargetRank[side]) {
        behind = pawnSteps[1 - side][behind].single;
    }
    return board[behind] == pawn && PinAllows(PinDirection(checks, behind), FileStep);
}

// Not in check, after the free pawns' steps: the cheap tests first, by sets.
// A free knight moves unless every jump lands on its own side's pieces, a free
// slider unless every neighbouring square along its lines does; a pinned
// slider moves along its pin line, at least onto the pinner, when it slides
// along lines of that kind, and a pinned knight never moves. Pawns capture by
// one shift; pinned pawns and those that may take en passant are asked one
// by one. The king, whose steps each need an attack test, is tried last.
[[gnu::noinline]] bool HasOtherMoveNotInCheck(const ChecksAndPins& checks) {
    const int side = sideToMove;
    const uint64_t notOwn = ~colourSets[side];
    const uint64_t free = ~checks.pinned;
    for (uint64_t set = PawnsWithRoomAhead(side) & checks.pinned; set != 0; set &= set - 1)
        if (PinAllows(PinDirection(checks, SquareOfBit(std::countr_zero(set))), FileStep)) return true;
    for (uint64_t set = PieceSet(side, Knight) & free; set != 0; set &= set - 1)
        if ((knightMasks[SquareOfBit(std::countr_zero(set))] & notOwn) != 0) return true;
    for (uint64_t set = DiagonalSliderSet(side) & free; set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        if ((kingMasks[from] & lineSpans[from][DiagonalSpan] & notOwn) != 0) return true;
    }
    for (uint64_t set = OrthogonalSliderSet(side) & free; set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        if ((kingMasks[from] & lineSpans[from][OrthogonalSpan] & notOwn) != 0) return true;
    }
    const uint64_t pawns = PieceSet(side, Pawn);
    for (uint64_t set = checks.pinned & ~pawns; set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        const int line = LineTowards(from, checks.king);
        if (IsKind(board[from], line < 4 ? DiagonalSliders : OrthogonalSliders)) return true;
    }
    if (PawnsAttacking(pawns & free, colourSets[1 - side], side) != 0) return true;
    // The en-passant square has no bit when there is none.
    for (uint64_t set = (pawns & checks.pinned) | PawnsAttacking(pawns, squareBits[epSquare[ply]], side); set != 0;
         set &= set - 1)
        if (PawnHasMove(checks, SquareOfBit(std::countr_zero(set)))) return true;
    const Square king = kingSquare[side];
    return king != NoSquare && KingHasMove(checks, king);
}

// One checker: capture it, block its line, or move the king; the cheap tests
// first.
bool HasEvasion(const ChecksAndPins& checks) {
    int side = sideToMove;
    int other = 1 - side;
    Square checker = checks.checkers[0].square;
    int16_t direction = checks.checkers[0].direction;
    Square king = kingSquare[side];
    PieceCode pawn = MakePiece(side, Pawn);

    // A pawn captures the checker.
    for (int k = 0; k < 2; k++) {
        Square from = pawnCaptureSquares[other][checker][k];
        if (from != NoSquare && board[from] == pawn &&
            PinAllows(PinDirection(checks, from), pawnCaptureOffsets[other][k])) {
            return true;
        }
    }
    // En passant, when the checker is the pawn that has just stepped twice.
    Square passed = static_cast<Square>(checker + PawnForward[side]);
    if (epSquare[ply] == passed) {
        for (int offset = 1; offset >= -1; offset -= 2) {
            Square from = static_cast<Square>(checker + offset);
            if (board[from] == pawn && PinAllows(PinDirection(checks, from), passed - from)) return true;
        }
    }
    // A knight or a slider captures the checker.
    const uint64_t free = ~checks.pinned;
    const Answerers answerers{PieceSet(side, Knight) & free, DiagonalSliderSet(side) & free,
                              OrthogonalSliderSet(side) & free};
    if (AnswererReaches(answerers, checker)) return true;
    // A piece steps between a distant slider and the king, nearest the king first.
    if (direction != 0 && king + direction != checker) {
        for (Square square = static_cast<Square>(king + direction); square != checker;
             square = static_cast<Square>(square + direction)) {
            if (PawnReaches(checks, square, side) || AnswererReaches(answerers, square)) return true;
        }
    }
    // The king steps away.
    return KingHasMove(checks, king);
}

}  // namespace

// The attack tests look through the king's square, so that a slider behind
// it still covers the square it steps to; steps along a checking line are
// refused without a test (CheckingLineSteps). Castling counts only out of
// check, where no slider can reach a square through the king.
bool KingHasMove(const ChecksAndPins& checks, Square king) {
    const int side = sideToMove;
    const uint64_t withoutKing = occupied ^ squareBits[king];
    uint64_t steps = kingMasks[king] & ~colourSets[side];
    if (checks.checkCount != 0) steps &= ~CheckingLineSteps(checks, king);
    for (; steps != 0; steps &= steps - 1)
        if (!IsAttacked(SquareOfBit(std::countr_zero(steps)), 1 - side, withoutKing)) return true;
    return checks.checkCount == 0 && (CastlingIsLegal(side, true) || CastlingIsLegal(side, false));
}

bool PawnHasMove(const ChecksAndPins& checks, Square from) {
    int side = sideToMove;
    int16_t pin = PinDirection(checks, from);
    if (PinAllows(pin, FileStep) && board[pawnSteps[side][from].single] == Empty) return true;
    for (int k = 0; k < 2; k++) {
        Square target = pawnCaptureSquares[side][from][k];
        if (target == NoSquare || !PinAllows(pin, pawnCaptureOffsets[side][k])) continue;
        if (target == epSquare[ply]) {
            if (!EnPassantExposesKing(from, pawnSteps[1 - side][target].single)) return true;
        } else if (IsEnemy(board[target], side)) {
            return true;
        }
    }
    return false;
}

// A free pawn with room ahead, the commonest move, answers most calls before
// anything else is looked at.
bool SideToMoveHasMove(const ChecksAndPins& checks) {
    if (checks.checkCount == 0)
        return (PawnsWithRoomAhead(sideToMove) & ~checks.pinned) != 0 || HasOtherMoveNotInCheck(checks);
    if (checks.checkCount == 1) return HasEvasion(checks);
    if (checks.checkCount == 2) return KingHasMove(checks, checks.king);
    printf("ERROR: %d times in check\n", checks.checkCount);
    EndProgram();
}
