#include "search/quiesce.h"

#include <cassert>

#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/moveexists.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/searchstate.h"
#include "search/standpat.h"

static inline int16_t SearchCapture(const Move& move, int16_t alpha, int16_t beta, PathMove** line) {
    MakeMove(move);
    const int16_t value =
        static_cast<int16_t>(-Quiesce(static_cast<int16_t>(-beta), static_cast<int16_t>(-alpha), line, ProbeYourself));
    UnmakeMove();
    return value;
}

// A node that ends here: a leaf, with no line below it.
static inline int16_t EndAsLeaf(int16_t value, PathMove** line) {
    searchState.counts.leaves++;
    searchState.counts.nodes++;
    ReplaceLine(line, nullptr);
    return value;
}

// Capture search below the depth-0 leaves. It stands pat on the evaluation
// (StandPat, taken in its steps), whose first step also returns the checks
// and pins that the generation takes, and leaves its best line in the
// caller's slot. Whether the side to move can move at all is asked only where the
// generated moves do not tell: in check the evasions are generated anyway,
// and out of check a capture is a move.
int16_t Quiesce(int16_t alpha, int16_t beta, PathMove** line, const TableInfo& info) {
    assert(alpha < beta);
    const ChecksAndPins checks = PrepareEvaluation(info);
    TtResult entry;
    Move buffer[MoveBufferSize];
    uint8_t count = 0;
    int16_t value;
    if (checks.checkCount == 0) {
        // Captures, unless the balance already cuts off; stalemate scores 0
        // whatever the window, a leaf either way.
        const TtResult* stored = ProbeForEvaluation(info, entry);
        value = TightenedBalance(stored);
        const bool cuts = value >= beta;
        if (!cuts) GenerateCaptures(checks, buffer, count);
        if (cuts || count == 0) {
            if (!SideToMoveHasMove(checks)) return EndAsLeaf(DecidedValue(false, false), line);
            CreditTightening(stored);
            return EndAsLeaf(value, line);
        }
        CreditTightening(stored);
    } else {
        // Every evasion; two checkers leave only king moves, and more end the
        // program in the move test.
        if (checks.checkCount == 1) {
            GenerateEvasions(checks, buffer, count);
        } else if (checks.checkCount == 2) {
            GenerateKingMoves(checks, buffer, count);
        } else {
            SideToMoveHasMove(checks);
        }
        ProbeForEvaluation(info, entry);
        value = DecidedValue(true, count != 0);
        if (value >= beta || count == 0) return EndAsLeaf(value, line);
    }
    int16_t best = value;
    if (value > alpha) alpha = value;

    SearchCounts& counts = searchState.counts;
    counts.interior++;
    counts.quiescence++;
    counts.nodes++;
    // The children's slots start loading together.
    if (settings.transpo && transpositionTable.MissesCaches()) PrefetchChildren(buffer, count);

    // The previous iteration's line at this node goes first.
    Move refutation{NoSquare, NoSquare, Empty, Empty, 0};
    if (settings.ref && *line != nullptr) {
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
