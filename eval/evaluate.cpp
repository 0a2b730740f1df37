#include "eval/evaluate.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/fatal.h"
#include "board/position.h"
#include "board/rays.h"
#include "frontend/settings.h"
#include "search/state.h"
#include "search/ttable.h"

// Indexed by colour: the rank a double step reaches, and one step forward.
constexpr int DoubleStepTargetRank[2] = {5, 4};
constexpr int PawnForward[2] = {-16, 16};
constexpr int FileStep = 16;

// Castling squares of each side's back rank, indexed by colour.
constexpr int BackRank[2] = {8, 1};
constexpr Square CastleF[2] = {MakeSquare(6, BackRank[Black]), MakeSquare(6, BackRank[White])};
constexpr Square CastleG[2] = {MakeSquare(7, BackRank[Black]), MakeSquare(7, BackRank[White])};
constexpr Square CastleD[2] = {MakeSquare(4, BackRank[Black]), MakeSquare(4, BackRank[White])};
constexpr Square CastleC[2] = {MakeSquare(3, BackRank[Black]), MakeSquare(3, BackRank[White])};
constexpr Square CastleB[2] = {MakeSquare(2, BackRank[Black]), MakeSquare(2, BackRank[White])};
constexpr uint8_t ShortRight[2] = {BlackShortRight, WhiteShortRight};
constexpr uint8_t LongRight[2] = {BlackLongRight, WhiteLongRight};

static inline bool IsCheckerDirection(int direction) {
    return direction == checkers[0].direction || direction == checkers[1].direction;
}

// The king is lifted so that IsAttacked sees sliders through its square.
// Steps along a checking line are refused without a test: onto an empty
// square either way, and a capture only away from the checker. Castling
// counts only out of check; the rights stand for king and rook at home, and
// the b-square, which only the rook crosses, need only be empty.
bool KingHasMove(Square king) {
    int side = sideToMove;
    int other = 1 - side;
    PieceCode kingCode = board[king];
    board[king] = Empty;
    bool found = false;
    for (int pass = 0; pass < 2 && !found; pass++) {
        for (int k = 0; k < 4 && !found; k++) {
            int direction = pass == 0 ? orthogonalDirections[k] : diagonalDirections[k];
            Square target = pass == 0 ? orthogonalRays[king][k][0] : diagonalRays[king][k][0];
            if (target == NoSquare) continue;
            PieceCode code = board[target];
            if (code == Empty) {
                if (IsCheckerDirection(direction) || IsCheckerDirection(-direction)) continue;
            } else if (ColourOf(code) == side) {
                continue;
            } else if (IsCheckerDirection(-direction)) {
                continue;
            }
            found = !IsAttacked(target, other);
        }
    }
    if (!found && checkCount == 0) {
        uint8_t rights = castlingRights[ply];
        if ((rights & ShortRight[side]) && board[CastleF[side]] == Empty && board[CastleG[side]] == Empty &&
            !IsAttacked(CastleF[side], other) && !IsAttacked(CastleG[side], other)) {
            found = true;
        } else if ((rights & LongRight[side]) && board[CastleD[side]] == Empty && board[CastleC[side]] == Empty &&
                   board[CastleB[side]] == Empty && !IsAttacked(CastleD[side], other) &&
                   !IsAttacked(CastleC[side], other)) {
            found = true;
        }
    }
    board[king] = kingCode;
    return found;
}

// En passant may not open the king's rank: with both pawns lifted, no enemy
// rook or queen may be the first piece on either side of the king. A king on
// another rank cannot be exposed this way, since the side is not in check.
static bool EnPassantKeepsRankClosed(Square from, Square target) {
    int side = sideToMove;
    Square king = kingSquare[side];
    if (RankOf(king) != RankOf(from)) return true;
    Square victim = pawnSteps[1 - side][target].single;
    PieceCode pawnCode = board[from];
    PieceCode victimCode = board[victim];
    board[from] = Empty;
    board[victim] = Empty;
    bool closed = true;
    for (int k = 2; k < 4 && closed; k++) {  // orthogonal directions +1 and -1
        Square square;
        PieceCode code;
        if (FirstPieceOnRay(orthogonalRays[king][k], OrthogonalSlots, square, code)) {
            closed = !(IsKind(code, OrthogonalSliders) && ColourOf(code) != side);
        }
    }
    board[from] = pawnCode;
    board[victim] = victimCode;
    return closed;
}

bool PawnHasMove(Square from) {
    int side = sideToMove;
    int16_t pin = pinDirection[from];
    if (PinAllows(pin, FileStep) && board[pawnSteps[side][from].single] == Empty) return true;
    for (int k = 0; k < 2; k++) {
        Square target = pawnCaptureSquares[side][from][k];
        if (target == NoSquare || !PinAllows(pin, pawnCaptureOffsets[side][k])) continue;
        if (target == epSquare[ply]) {
            if (EnPassantKeepsRankClosed(from, target)) return true;
        } else if (IsEnemyPiece(board[target], side)) {
            return true;
        }
    }
    return false;
}

// First piece on each ray of `rays` from a square: an own slider of `kinds`
// that may move along that line reaches the square.
template <int Slots>
static bool SliderReaches(const Square (&rays)[4][Slots], const int16_t* directions, PieceCode kinds, int side) {
    for (int k = 0; k < 4; k++) {
        Square square;
        PieceCode code;
        if (FirstPieceOnRay(rays[k], Slots, square, code) && IsKind(code, kinds) && ColourOf(code) == side &&
            PinAllows(pinDirection[square], directions[k])) {
            return true;
        }
    }
    return false;
}

static bool UnpinnedKnightReaches(Square target, int side) {
    PieceCode knight = MakePiece(side, Knight);
    for (int k = 0; k < 8 && knightSteps[target][k] != NoSquare; k++) {
        Square square = knightSteps[target][k];
        if (board[square] == knight && pinDirection[square] == 0) return true;
    }
    return false;
}

// A pawn push onto an empty square: one step, or a double step over an empty
// square from the start rank.
static bool PawnReaches(Square target, int side) {
    PieceCode pawn = MakePiece(side, Pawn);
    Square behind = pawnSteps[1 - side][target].single;
    if (board[behind] == Empty && RankOf(target) == DoubleStepTargetRank[side]) {
        behind = pawnSteps[1 - side][behind].single;
    }
    return board[behind] == pawn && PinAllows(pinDirection[behind], FileStep);
}

// A slider moves at all when, in a direction its pin allows, the adjacent
// square is empty or holds an enemy: a blocked first square blocks the line.
template <int Slots>
static bool SliderHasStep(const Square (&rays)[4][Slots], const int16_t* directions, int16_t pin, int side) {
    for (int k = 0; k < 4; k++) {
        Square target = rays[k][0];
        if (target != NoSquare && PinAllows(pin, directions[k]) &&
            (board[target] == Empty || ColourOf(board[target]) != side)) {
            return true;
        }
    }
    return false;
}

// Out of check: the first piece with a move ends the search. The king, whose
// steps each need an attack test, is tried last.
static bool HasMoveOutOfCheck() {
    int side = sideToMove;
    Square king = NoSquare;
    for (int i = 0; i < pieceCount[side]; i++) {
        Square from = pieceList[side][i].square;
        PieceCode code = pieceList[side][i].code;
        int16_t pin = pinDirection[from];
        if (IsKind(code, Pawn)) {
            if (PawnHasMove(from)) return true;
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
    return king != NoSquare && KingHasMove(king);
}

// One checker: capture it, block its line, or move the king.
static bool HasEvasion() {
    int side = sideToMove;
    int other = 1 - side;
    Square checker = checkers[0].square;
    int16_t direction = checkers[0].direction;
    Square king = kingSquare[side];
    PieceCode pawn = MakePiece(side, Pawn);

    // 1. A pawn capture of the checker.
    for (int k = 0; k < 2; k++) {
        Square from = pawnCaptureSquares[other][checker][k];
        if (from != NoSquare && board[from] == pawn && PinAllows(pinDirection[from], pawnCaptureOffsets[other][k])) {
            return true;
        }
    }
    // 2. En passant, when the checker is the pawn that has just stepped twice.
    Square passed = static_cast<Square>(checker + PawnForward[side]);
    if (epSquare[ply] == passed) {
        for (int offset = 1; offset >= -1; offset -= 2) {
            Square from = static_cast<Square>(checker + offset);
            if (board[from] == pawn && PinAllows(pinDirection[from], passed - from)) return true;
        }
    }
    // 3.-5. Knights and sliders capturing the checker.
    if (UnpinnedKnightReaches(checker, side)) return true;
    if (SliderReaches(diagonalRays[checker], diagonalDirections, DiagonalSliders, side)) return true;
    if (SliderReaches(orthogonalRays[checker], orthogonalDirections, OrthogonalSliders, side)) return true;
    // 6. Interpositions on the line of a distant slider, nearest the king first.
    if (direction != 0 && king + direction != checker) {
        for (Square square = static_cast<Square>(king + direction); square != checker;
             square = static_cast<Square>(square + direction)) {
            if (PawnReaches(square, side) || UnpinnedKnightReaches(square, side) ||
                SliderReaches(diagonalRays[square], diagonalDirections, DiagonalSliders, side) ||
                SliderReaches(orthogonalRays[square], orthogonalDirections, OrthogonalSliders, side)) {
                return true;
            }
        }
    }
    // 7. The king steps away.
    return KingHasMove(king);
}

// Mate, stalemate and the in-check marker, decided from checks and pins
// without generating moves; false when the side is not in check and can move.
static bool DecidedByMoves(int16_t& value) {
    if (checkCount == 0) {
        value = 0;
        return !HasMoveOutOfCheck();
    }
    bool hasMove = false;
    if (checkCount == 1) {
        hasMove = HasEvasion();
    } else if (checkCount == 2) {
        hasMove = KingHasMove(kingSquare[sideToMove]);
    } else {
        printf("ERROR: %d times in check\n", checkCount);
        EndProgram();
    }
    value = hasMove ? static_cast<int16_t>(-Infinity) : static_cast<int16_t>((ply - startPly) - MateValue);
    return true;
}

// Stand-pat value of a quiescence node, in these steps:
//  1. find checks and pins;
//  2. decide mate, stalemate or the in-check marker -Infinity;
//  3. optionally probe the table (probeCode 254);
//  4. the material and piece-square balance;
//  5. tightened by a stored value or bound.
// The probe comes after the move tests, which neither read nor change the
// table, so that the slot, fetched at the start, arrives while they run; it
// is made even when they decide, so the read and hit counts stay per node.
int16_t Evaluate(uint8_t probeCode, int16_t storedValue, uint8_t storedBound, uint32_t storedCount) {
    bool ownProbe = probeCode == ProbeYourself && transpo;
    if (ownProbe) TtPrefetch(positionKey[ply]);

    // 1.
    FindChecksAndPins();

    // 2.
    int16_t decided;
    bool isDecided = DecidedByMoves(decided);

    // 3. The evaluation's own probe uses no move, so it skips the move check.
    if (probeCode == ProbeYourself) {
        probeCode = NoTableInfo;
        TtResult entry;
        if (ownProbe && TtProbe(positionKey[ply], entry)) {
            probeCode = entry.depth;
            storedValue = entry.value;
            storedBound = entry.flag;
            storedCount = entry.count;
        }
    }
    if (isDecided) return decided;

    // 4. Only the low 16 bits of the material sums take part.
    int side = sideToMove;
    int other = 1 - side;
    int16_t score = static_cast<int16_t>(static_cast<uint16_t>(material[side]) + positionalSum[side] -
                                         static_cast<uint16_t>(material[other]) - positionalSum[other]);

    // 5. BigAll credits the subtree the entry stands for, outside the node limit.
    if (probeCode != NoTableInfo && ttValue) {
        if (keepMethod == SchemeBigAll) {
            nodeCount += storedCount;
            nodeBase += storedCount;
        }
        if (storedBound == ExactValue) return storedValue;
        if (storedBound == UpperBound) return storedValue < score ? storedValue : score;
        if (storedBound == LowerBound) return storedValue > score ? storedValue : score;
    }
    return score;
}
