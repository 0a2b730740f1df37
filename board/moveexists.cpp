#include "board/moveexists.h"

#include <bit>
#include <cstdio>

#include "base/fatal.h"
#include "board/attacks.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rays.h"

namespace {

// Indexed by colour: the rank a double step reaches, and one step forward.
constexpr int DoubleStepTargetRank[2] = {5, 4};
constexpr int PawnForward[2] = {-16, 16};
constexpr int FileStep = 16;
constexpr int RankBits = 8;  // a step forward in the occupancy bits

inline bool IsCheckerDirection(const ChecksAndPins& checks, int direction) {
    return direction == checks.checkers[0].direction || direction == checks.checkers[1].direction;
}

// First piece on each ray from `target` of the lines from FirstLine on (0
// diagonal, 4 orthogonal): an own slider of `kinds` that may move along that
// line reaches the square.
template <int FirstLine>
bool SliderReaches(const ChecksAndPins& checks, Square target, const int16_t* directions, PieceCode kinds, int side) {
    for (int k = 0; k < 4; k++) {
        const Square square = FirstOccupied(target, FirstLine + k, occupied);
        if (square != NoSquare && IsKind(board[square], kinds) && ColourOf(board[square]) == side &&
            PinAllows(PinDirection(checks, square), directions[k])) {
            return true;
        }
    }
    return false;
}

bool UnpinnedKnightReaches(const ChecksAndPins& checks, Square target, int side) {
    PieceCode knight = MakePiece(side, Knight);
    for (int k = 0; k < 8 && knightSteps[target][k] != NoSquare; k++) {
        Square square = knightSteps[target][k];
        if (board[square] == knight && (checks.pinned & squareBits[square]) == 0) return true;
    }
    return false;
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

// A slider moves at all when, in a direction its pin allows, the adjacent
// square is empty or holds an enemy: a blocked first square blocks the line.
template <int Slots>
bool SliderHasStep(const Square (&rays)[4][Slots], const int16_t* directions, int16_t pin, int side) {
    for (int k = 0; k < 4; k++) {
        Square target = rays[k][0];
        if (target != NoSquare && PinAllows(pin, directions[k]) &&
            (board[target] == Empty || ColourOf(board[target]) != side)) {
            return true;
        }
    }
    return false;
}

// Not in check: the first piece with a move ends the search. A pawn step,
// the commonest move, is looked for first, all pawns by one shift; the king,
// whose steps each need an attack test, is tried last.
bool HasMoveNotInCheck(const ChecksAndPins& checks) {
    int side = sideToMove;
    const uint64_t empty = ~occupied;
    const uint64_t pawns = pieceSets[MakePiece(side, Pawn)];
    for (uint64_t steppers = side == White ? pawns & (empty >> RankBits) : pawns & (empty << RankBits); steppers != 0;
         steppers &= steppers - 1) {
        if (PinAllows(PinDirection(checks, SquareOfBit(std::countr_zero(steppers))), FileStep)) return true;
    }
    Square king = NoSquare;
    for (int i = 0; i < pieceCount[side]; i++) {
        Square from = pieceList[side][i].square;
        PieceCode code = pieceList[side][i].code;
        int16_t pin = PinDirection(checks, from);
        if (IsKind(code, Pawn)) {
            if (PawnHasMove(checks, from)) return true;
        } else if (IsKind(code, Knight)) {
            if (pin != 0) continue;
            for (int k = 0; k < 8 && knightSteps[from][k] != NoSquare; k++) {
                PieceCode target = board[knightSteps[from][k]];
                if (target == Empty || ColourOf(target) != side) return true;
            }
        } else if (IsKind(code, King)) {
            king = from;
        } else {
            if (IsKind(code, DiagonalSliders) && SliderHasStep(diagonalRays[from], diagonalDirections, pin, side)) {
                return true;
            }
            if (IsKind(code, OrthogonalSliders) &&
                SliderHasStep(orthogonalRays[from], orthogonalDirections, pin, side)) {
                return true;
            }
        }
    }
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
    if (UnpinnedKnightReaches(checks, checker, side)) return true;
    if (SliderReaches<0>(checks, checker, diagonalDirections, DiagonalSliders, side)) return true;
    if (SliderReaches<4>(checks, checker, orthogonalDirections, OrthogonalSliders, side)) return true;
    // A piece steps between a distant slider and the king, nearest the king first.
    if (direction != 0 && king + direction != checker) {
        for (Square square = static_cast<Square>(king + direction); square != checker;
             square = static_cast<Square>(square + direction)) {
            if (PawnReaches(checks, square, side) || UnpinnedKnightReaches(checks, square, side) ||
                SliderReaches<0>(checks, square, diagonalDirections, DiagonalSliders, side) ||
                SliderReaches<4>(checks, square, orthogonalDirections, OrthogonalSliders, side)) {
                return true;
            }
        }
    }
    // The king steps away.
    return KingHasMove(checks, king);
}

}  // namespace

// The attack tests look through the king's square, so that a slider behind
// it still covers the square it steps to. Steps along a checking line are
// refused without a test: onto an empty square either way, and a capture only
// away from the checker. Castling counts only out of check, where no slider
// can reach a square through the king.
bool KingHasMove(const ChecksAndPins& checks, Square king) {
    int side = sideToMove;
    int other = 1 - side;
    const uint64_t withoutKing = occupied ^ squareBits[king];
    bool found = false;
    for (int pass = 0; pass < 2 && !found; pass++) {
        for (int k = 0; k < 4 && !found; k++) {
            int direction = pass == 0 ? orthogonalDirections[k] : diagonalDirections[k];
            Square target = pass == 0 ? orthogonalRays[king][k][0] : diagonalRays[king][k][0];
            if (target == NoSquare) continue;
            PieceCode code = board[target];
            if (code == Empty) {
                if (IsCheckerDirection(checks, direction) || IsCheckerDirection(checks, -direction)) continue;
            } else if (ColourOf(code) == side) {
                continue;
            } else if (IsCheckerDirection(checks, -direction)) {
                continue;
            }
            found = !IsAttacked(target, other, withoutKing);
        }
    }
    if (!found && checks.checkCount == 0) found = CastlingIsLegal(side, true) || CastlingIsLegal(side, false);
    return found;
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

bool SideToMoveHasMove(const ChecksAndPins& checks) {
    if (checks.checkCount == 0) return HasMoveNotInCheck(checks);
    if (checks.checkCount == 1) return HasEvasion(checks);
    if (checks.checkCount == 2) return KingHasMove(checks, checks.king);
    printf("ERROR: %d times in check\n", checks.checkCount);
    EndProgram();
}
