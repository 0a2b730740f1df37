#include "eval/quiesce.h"

#include <bit>
#include <cassert>

#include "base/searchstate.h"
#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/moveexists.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/rays.h"
#include "eval/evaluate.h"
#include "eval/ordering.h"

static inline void AddCapture(Move* buffer, uint8_t& count, Square from, Square to) {
    buffer[count++] = Move{from, to, board[to], Empty, Capture};
}

// Each slider direction its pin allows (all when unpinned), of the lines from
// FirstLine on (0 diagonal, 4 orthogonal): the first occupied square of the
// ray, when it holds an enemy piece.
template <int FirstLine>
static void SliderCaptures(Square from, const int16_t* directions, int side, Move* buffer, uint8_t& count) {
    const auto capture = [&](int k) {
        const Square square = FirstOccupied(from, FirstLine + k, occupied);
        if (square != NoSquare && ColourOf(board[square]) != side) AddCapture(buffer, count, from, square);
    };
    // The pin is tested per direction only for the few pinned sliders.
    const int16_t pin = pinDirection[from];
    if (pin == 0) {
        for (int k = 0; k < 4; k++) capture(k);
        return;
    }
    for (int k = 0; k < 4; k++)
        if (PinAllows(pin, directions[k])) capture(k);
}

// The king takes only undefended pieces; the attack test looks through its
// square, so that a slider behind it still counts as defending the square it
// steps to.
static void KingCaptures(Square king, int side, Move* buffer, uint8_t& count) {
    const uint64_t withoutKing = occupied ^ squareBits[king];
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 4; k++) {
            const Square target = pass == 0 ? orthogonalRays[king][k][0] : diagonalRays[king][k][0];
            if (target == NoSquare || !IsEnemy(board[target], side)) continue;
            if (!IsAttacked(target, 1 - side, withoutKing)) AddCapture(buffer, count, king, target);
        }
    }
}

// Out of check: captures and promotions of every piece, in piece-list order.
// Most pawns have neither, and telling them from the other pieces in the
// list is a branch that mispredicts often; so the pieces to visit, the pawns
// with a capture or a promotion and every other piece but an idle king, are
// marked by their list places first and visited in that order.
static void GenerateCaptures(Move* buffer, uint8_t& count) {
    const int side = sideToMove;
    const Square ep = epSquare[ply];
    const uint64_t enemies = ColourSet(1 - side);
    // The en-passant square has no bit when there is none.
    const uint64_t pawns = pieceSets[MakePiece(side, Pawn)];
    const uint64_t activePawns =
        PawnsAttacking(pawns, enemies | squareBits[ep], side) | (pawns & PromotingRankBits[side]);
    // A king without an enemy next to it has nothing to take.
    const Square king = kingSquare[side];
    const uint64_t idleKing = (kingMasks[king] & enemies) == 0 ? squareBits[king] : 0;
    const uint64_t own = occupied & ~enemies;
    uint32_t places = 0;
    for (uint64_t visit = (own & ~(pawns | idleKing)) | activePawns; visit != 0; visit &= visit - 1)
        places |= 1u << pieceIndex[SquareOfBit(std::countr_zero(visit))];
    for (; places != 0; places &= places - 1) {
        const PieceEntry& piece = pieceList[side][std::countr_zero(places)];
        const Square from = piece.square;
        const PieceCode code = piece.code;
        if (IsKind(code, Pawn)) {
            GeneratePawnCaptures(from, side, ep, buffer, count);
        } else if (IsKind(code, Knight)) {
            if (pinDirection[from] != 0 || (knightMasks[from] & enemies) == 0) continue;
            for (int k = 0; k < 8 && knightSteps[from][k] != NoSquare; k++) {
                Square target = knightSteps[from][k];
                if (IsEnemy(board[target], side)) AddCapture(buffer, count, from, target);
            }
        } else if (IsKind(code, King)) {
            KingCaptures(from, side, buffer, count);
        } else {
            if (IsKind(code, DiagonalSliders) && (lineSpans[from][DiagonalSpan] & enemies) != 0) {
                SliderCaptures<0>(from, diagonalDirections, side, buffer, count);
            }
            if (IsKind(code, OrthogonalSliders) && (lineSpans[from][OrthogonalSpan] & enemies) != 0) {
                SliderCaptures<4>(from, orthogonalDirections, side, buffer, count);
            }
        }
    }
}

static inline int16_t SearchCapture(const Move& move, int16_t alpha, int16_t beta, PathMove** line) {
    MakeMove(move);
    const int16_t value =
        static_cast<int16_t>(-Quiesce(static_cast<int16_t>(-beta), static_cast<int16_t>(-alpha), line, ProbeYourself));
    UnmakeMove();
    return value;
}

// A node that ends here: a leaf, with no line below it.
static inline int16_t EndAsLeaf(int16_t value, PathMove** line) {
    leafCount++;
    nodeCount++;
    ReplaceLine(line, nullptr);
    return value;
}

// Capture search below the depth-0 leaves. It stands pat on the evaluation
// (Evaluate, taken in its steps), which also leaves the check and pin state
// that the generation relies on, and leaves its best line in the caller's
// slot. Whether the side to move can move at all is asked only where the
// generated moves do not tell: in check the evasions are generated anyway,
// and out of check a capture is a move.
int16_t Quiesce(int16_t alpha, int16_t beta, PathMove** line, const TableInfo& info) {
    assert(alpha < beta);
    PrepareEvaluation(info);
    TtResult entry;
    Move buffer[MoveBufferSize];
    uint8_t count = 0;
    int16_t value;
    if (checkCount == 0) {
        // Captures, unless the balance already cuts off; stalemate scores 0
        // whatever the window, a leaf either way.
        const TtResult* stored = ProbeForEvaluation(info, entry);
        value = TightenedBalance(stored);
        const bool cuts = value >= beta;
        if (!cuts) GenerateCaptures(buffer, count);
        if (cuts || count == 0) {
            if (!SideToMoveHasMove()) return EndAsLeaf(DecidedValue(false), line);
            CreditTightening(stored);
            return EndAsLeaf(value, line);
        }
        CreditTightening(stored);
    } else {
        // Every evasion; two checkers leave only king moves, and more end the
        // program in the move test.
        if (checkCount == 1) {
            GenerateEvasions(buffer, count);
        } else if (checkCount == 2) {
            GenerateKingMoves(kingSquare[sideToMove], buffer, count);
        } else {
            SideToMoveHasMove();
        }
        ProbeForEvaluation(info, entry);
        value = DecidedValue(count != 0);
        if (value >= beta || count == 0) return EndAsLeaf(value, line);
    }
    int16_t best = value;
    if (value > alpha) alpha = value;

    interiorCount++;
    quiesCount++;
    nodeCount++;
    // The children's slots start loading together.
    if (transpo && TtMissesCaches()) TtPrefetchChildren(buffer, count);

    // The previous iteration's line at this node goes first.
    Move refutation{NoSquare, NoSquare, Empty, Empty, 0};
    if (ref && *line != nullptr) {
        refutation = (*line)->move;
        value = SearchCapture(refutation, alpha, beta, &(*line)->next);
        if (value <= best) {
            ReplaceLine(line, nullptr);
        } else {
            best = value;
            if (value >= beta) return best;
            if (value > alpha) alpha = value;
        }
    } else {
        ReplaceLine(line, nullptr);
    }
    // The rest best first; the capture search credits no history, so the
    // ranks stay valid.
    MovePicker picker(buffer, count, true);
    Move move;
    while (picker.Next(move)) {
        if (SameMove(move, refutation)) continue;
        PathMove* childLine = nullptr;
        value = SearchCapture(move, alpha, beta, &childLine);
        if (value <= best) {
            FreeLine(childLine);
            continue;
        }
        best = value;
        ReplaceLine(line, NewPathMove(move, childLine));
        if (value >= beta) break;
        if (value > alpha) alpha = value;
    }
    return best;
}
