#include "search/alphabeta.h"

#include <cassert>
#include <cstdio>

#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/standpat.h"
#include "search/tablemove.h"
#include "table/ttable.h"

namespace {

constexpr int FiftyMovePlies = 100;
constexpr Move NoMove{NoSquare, NoSquare, Empty, Empty, 0};

inline int16_t Negate(int value) { return static_cast<int16_t>(-value); }

// Searches one child and returns its value from this node's side.
inline int16_t SearchChild(const Move& move, int8_t depth, int alpha, int beta, PathMove** line) {
    MakeMove(move);
    const int16_t value = Negate(AlphaBeta(static_cast<int8_t>(depth - 1), Negate(beta), Negate(alpha), line));
    UnmakeMove();
    return value;
}

// A move after the node's first: a null-window search around alpha into a
// temporary line; a move that beats the best value takes over the node's line
// and, unless it already fails high, is searched again with the window from
// its value up to the limit. The caller has a line in `line`. Returns false
// when the search was stopped (the value must then not be used).
bool SearchLaterMove(const Move& move, int8_t depth, int16_t alpha, int16_t beta, PathMove** line,
                     int16_t& best, Move& bestMove) {
    PathMove* trial = nullptr;
    bool improved = false;
    MakeMove(move);
    int16_t value = Negate(AlphaBeta(static_cast<int8_t>(depth - 1), Negate(alpha + 1), Negate(alpha), &trial));
    if (value > best && !searchState.stop) {
        improved = true;
        PathMove* head = *line;
        ReplaceLine(&head->next, trial);
        trial = nullptr;
        if (value < beta) {
            value = Negate(AlphaBeta(static_cast<int8_t>(depth - 1), Negate(Infinity), Negate(value), &head->next));
        }
        best = value;
    }
    UnmakeMove();
    if (searchState.stop) {
        FreeLine(trial);
        return false;
    }
    if (improved) {
        SetPathMove(*line, move);
        bestMove = move;
    } else {
        FreeLine(trial);
    }
    return true;
}

// One interior node while its moves are searched: its window, its line slot
// and the best value and move so far.
struct Node {
    int8_t depth;
    int16_t alpha;
    int16_t beta;
    PathMove** line;
    bool firstMove = true;
    int16_t best = -Infinity;
    Move bestMove = NoMove;

    // After a move: true on a cut-off, else the window's lower end follows the best value.
    bool CutOff() {
        if (best >= beta) return true;
        if (best > alpha) alpha = best;
        return false;
    }
};

// The first move searched goes into a new line of the node, any later one
// through SearchLaterMove. False when the search was stopped.
bool SearchMove(Node& node, const Move& move) {
    if (!node.firstMove) return SearchLaterMove(move, node.depth, node.alpha, node.beta, node.line, node.best, node.bestMove);
    *node.line = NewPathMove(move, nullptr);
    node.firstMove = false;
    node.best = SearchChild(move, node.depth, node.alpha, node.beta, &(*node.line)->next);
    node.bestMove = move;
    return !searchState.stop;
}

enum class MovesEnd { Searched, Stopped, NoLegalMove };

// The node's moves in this order, up to a cut-off: the first move of its
// previous line (the refutation move), the table move unless it was that one,
// then the generated moves best first from the lazy heap, generated into a
// buffer on the stack, which lives as long as the node's moves are searched.
// `stored` is the move of a table entry that fits the board, or null.
MovesEnd SearchMoves(Node& node, const Move* stored) {
    Move refutation = NoMove;
    if (settings.ref && *node.line != nullptr) {
        PathMove* head = *node.line;
        UnmarkQuiesceLine(head);
        refutation = head->move;
        node.best = SearchChild(refutation, node.depth, node.alpha, node.beta, &head->next);
        if (searchState.stop) return MovesEnd::Stopped;
        node.bestMove = refutation;
        node.firstMove = false;
        if (node.CutOff()) return MovesEnd::Searched;
    } else {
        ReplaceLine(node.line, nullptr);
    }

    Move tableMove = NoMove;
    if (settings.ttMove && stored != nullptr && !SameMove(*stored, refutation)) {
        tableMove = *stored;
        searchState.counts.table.moveFirst++;
        if (!SearchMove(node, tableMove)) return MovesEnd::Stopped;
        if (node.CutOff()) return MovesEnd::Searched;
    }

    Move list[MoveBufferSize];
    const uint8_t count = GenerateCountedMovesInto(list);
    if (count == 0) return MovesEnd::NoLegalMove;
    // The children are leaves, each probing the table at once: their slots
    // start loading together.
    if (settings.transpo && node.depth == 1 && transpositionTable.MissesCaches()) PrefetchChildren(list, count);
    // Only nodes two plies down credit this side's history, and they are
    // interior nodes only when depth is above 2.
    MovePicker picker(list, count, node.depth <= 2);
    Move move;
    while (picker.Next(move)) {
        if (SameMove(move, refutation) || SameMove(move, tableMove)) continue;
        if (!SearchMove(node, move)) return MovesEnd::Stopped;
        if (node.CutOff()) break;
    }
    return MovesEnd::Searched;
}

// A node decided without searching moves counts as a leaf.
inline int16_t LeafValue(int16_t value) {
    searchState.counts.leaves++;
    searchState.counts.nodes++;
    NodeLimitReached();
    return value;
}

}  // namespace

// Fifty reversible plies, or the position already seen with the same side to
// move since the last irreversible move.
bool IsDraw() {
    const int last = lastIrreversiblePly[ply];
    if (ply - last >= FiftyMovePlies) return true;
    const HashKey& key = positionKey[ply];
    for (int i = ply - 2; i >= last; i -= 2) {
        if (SameKey(positionKey[i], key)) return true;
    }
    return false;
}

// Fail-soft negamax with a null window for every move after the first. The
// node leaves its best line in the caller's slot; on entry the slot may hold
// the line of the previous iteration, whose first move is tried first.
int16_t AlphaBeta(int8_t depth, int16_t alpha, int16_t beta, PathMove** line) {
    assert(alpha < beta);
    assert(depth >= 0 && depth <= MaxDepth);
    const bool tracing = TracingNode();
    const uint32_t entryCount = searchState.counts.nodes;
    const int16_t callAlpha = alpha;
    // Near the end of the ply stack only the capture search may go deeper.
    if (ply >= NodeSearchPlyLimit) depth = 0;
    if (tracing) TraceNodeEntry(alpha, beta);

    // A draw by the fifty-move rule or repetition leaves the line slot as it is.
    if (IsDraw()) return LeafValue(0);

    // The table's entry counts only when its move fits the board.
    TtResult stored{};
    Move storedMove = NoMove;
    bool entryFits = false;
    if (settings.transpo && transpositionTable.Probe(positionKey[ply], stored)) {
        stored.value = ValueFromTable(stored.value, ply - searchState.startPly);
        storedMove = MoveFromTable(stored.move);
        if (tracing) TraceFromTable(storedMove, stored.value, stored.depth, stored.flag);
        entryFits = TableMoveFits(storedMove);
    }

    // Table cut-off: an exact value, or a bound that closes the window.
    if (entryFits && settings.ttValue && stored.depth >= depth) {
        CreditStoredSubtree(stored.count);
        const int16_t windowAlpha = alpha;
        const int16_t windowBeta = beta;
        if (stored.flag == LowerBound && stored.value > alpha) alpha = stored.value;
        if (stored.flag == UpperBound && stored.value < beta) beta = stored.value;
        if (stored.flag == ExactValue || alpha >= beta) {
            searchState.counts.table.cuts[stored.flag]++;
            ReplaceLine(line, NewPathMove(storedMove, nullptr));
            if (tracing) printf(stored.flag == ExactValue ? "TT (valid) cut-off\n" : "TT cut-off\n");
            return LeafValue(stored.value);
        }
        searchState.counts.table.windows[stored.flag] += alpha != windowAlpha || beta != windowBeta;
    }

    // A leaf hands its table entry on to the capture search.
    if (depth == 0) {
        const int16_t value = Quiesce(alpha, beta, line, entryFits ? StoredTableInfo(stored) : NoTableInfo);
        MarkQuiesceLine(*line);
        return value;
    }

    searchState.counts.interior++;
    searchState.counts.nodes++;
    if (NodeLimitReached()) return -Infinity;
    Node node{depth, alpha, beta, line};
    const MovesEnd end = SearchMoves(node, entryFits ? &storedMove : nullptr);
    if (end == MovesEnd::Stopped) return -Infinity;
    // No legal move: mate or stalemate, a leaf.
    if (end == MovesEnd::NoLegalMove) {
        searchState.counts.interior--;
        searchState.counts.leaves++;
        if (IsAttacked(kingSquare[sideToMove], 1 - sideToMove, occupied))
            return static_cast<int16_t>(ply - searchState.startPly - MateValue);
        return 0;
    }

    // The best move earns its history credit, the result goes to the table.
    CreditHistory(node.bestMove, depth);
    uint8_t flag = ExactValue;
    if (node.best <= callAlpha) {
        flag = UpperBound;
    } else if (node.best >= node.beta) {
        flag = LowerBound;
    }
    if (settings.transpo) {
        const int16_t value = ValueToTable(node.best, ply - searchState.startPly);
        const uint32_t subtree = searchState.counts.nodes - entryCount;
        transpositionTable.Store(positionKey[ply], flag, depth, value, node.bestMove, subtree);
    }
    if (tracing) TraceToTable(node.bestMove, node.best, depth, flag);
    return node.best;
}
