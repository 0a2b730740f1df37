#include "search/alphabeta.h"

#include <cstdio>
#include <cstring>

#include "base/searchstate.h"
#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/ordering.h"
#include "eval/quiesce.h"
#include "search/report.h"
#include "table/ttable.h"

namespace {

constexpr int FiftyMovePlies = 100;
constexpr char QuiesceMark = '.';
constexpr Move NoMove{NoSquare, NoSquare, Empty, Empty, 0};

inline int16_t Negate(int value) { return static_cast<int16_t>(-value); }

// Searches one child and returns its value from this node's side.
inline int16_t SearchChild(const Move& move, int8_t depth, int alpha, int beta, PathMove** line) {
    MakeMove(move);
    const int16_t value = Negate(AlphaBeta(static_cast<int8_t>(depth - 1), Negate(beta), Negate(alpha), line));
    UnmakeMove();
    return value;
}

// The first move of a line from the capture search is marked with a leading
// dot: the text moves one place right and loses its final blank.
inline void MarkQuiesceLine(PathMove* line) {
    if (line == nullptr || line->text[0] == QuiesceMark) return;
    std::memmove(line->text + 1, line->text, MoveTextSize - 2);
    line->text[0] = QuiesceMark;
    line->text[MoveTextSize - 1] = '\0';
}

// Reused as a refutation line at an interior node, the mark goes again.
inline void UnmarkQuiesceLine(PathMove* line) {
    if (line->text[0] != QuiesceMark) return;
    std::memmove(line->text, line->text + 1, MoveTextSize - 2);
    line->text[MoveTextSize - 2] = ' ';
    line->text[MoveTextSize - 1] = '\0';
}

inline void ReplaceLine(PathMove** line, PathMove* newLine) {
    FreeLine(*line);
    *line = newLine;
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
    if (value > best && !stopSearch) {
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
    if (stopSearch) {
        FreeLine(trial);
        return false;
    }
    if (improved) {
        FormatMoveText(move, (*line)->text);
        (*line)->move = move;
        bestMove = move;
    } else {
        FreeLine(trial);
    }
    return true;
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
    const bool tracing = TracingNode();
    const uint32_t entryCount = nodeCount;
    const int16_t callAlpha = alpha;
    // Near the end of the ply stack only the capture search may go deeper.
    if (ply >= NodeSearchPlyLimit) depth = 0;

    // 1. Trace head.
    if (tracing) TraceNodeEntry(alpha, beta);

    // 2. Draw by the fifty-move rule or repetition; the line slot stays.
    if (IsDraw()) {
        leafCount++;
        nodeCount++;
        NodeLimitReached();
        return 0;
    }

    // 3. Table probe; a stored move that does not fit the board voids the hit.
    TtResult stored{};
    int storedDepth = -1;
    if (transpo && TtProbe(positionKey[ply], stored)) {
        if (tracing) TraceFromTable(stored.move, stored.value, stored.depth, stored.flag);
        if (TtMoveFitsBoard(stored.move)) storedDepth = stored.depth;
    }

    // 4. Table cut-off: an exact value, or a bound that closes the window.
    if (ttValue && storedDepth >= depth) {
        if (keepMethod == SchemeBigAll) {
            nodeCount += stored.count;
            nodeBase += stored.count;
        }
        if (stored.flag == LowerBound && stored.value > alpha) alpha = stored.value;
        if (stored.flag == UpperBound && stored.value < beta) beta = stored.value;
        if (stored.flag == ExactValue || alpha >= beta) {
            leafCount++;
            nodeCount++;
            NodeLimitReached();
            ReplaceLine(line, NewPathMove(FormatMoveText(stored.move).text, stored.move, nullptr));
            if (tracing) printf(stored.flag == ExactValue ? "TT (valid) cut-off\n" : "TT cut-off\n");
            return stored.value;
        }
    }

    // 5. Quiescence leaf, handed the table information as it stands.
    if (depth == 0) {
        const int16_t value = Quiesce(alpha, beta, line, static_cast<uint8_t>(storedDepth), stored.value,
                                      stored.flag, stored.count);
        MarkQuiesceLine(*line);
        return value;
    }

    // 6. Interior node.
    interiorCount++;
    nodeCount++;
    if (NodeLimitReached()) return -Infinity;
    bool firstMove = true;
    int16_t best = -Infinity;
    Move bestMove = NoMove;
    Move* list = nullptr;
    uint8_t count = 0;

    // 7. Refutation move: the first move of this node's previous line.
    Move refutation = NoMove;
    if (ref && *line != nullptr) {
        PathMove* head = *line;
        UnmarkQuiesceLine(head);
        refutation = head->move;
        best = SearchChild(refutation, depth, alpha, beta, &head->next);
        if (stopSearch) return -Infinity;
        bestMove = refutation;
        if (best >= beta) goto finish;
        firstMove = false;
        if (best > alpha) alpha = best;
    } else {
        ReplaceLine(line, nullptr);
    }

    // 8. Table move, unless it was the refutation move.
    {
        Move tableMove = NoMove;
        if (ttMove && storedDepth >= 0 && !SameMove(stored.move, refutation)) {
            tableMove = stored.move;
            if (firstMove) {
                *line = NewPathMove(FormatMoveText(tableMove).text, tableMove, nullptr);
                firstMove = false;
                best = SearchChild(tableMove, depth, alpha, beta, &(*line)->next);
                bestMove = tableMove;
                if (stopSearch) return -Infinity;
            } else if (!SearchLaterMove(tableMove, depth, alpha, beta, line, best, bestMove)) {
                return -Infinity;
            }
            if (best >= beta) goto finish;
            if (best > alpha) alpha = best;
        }

        // 9. Generate; no legal move is mate or stalemate, a leaf.
        GenerateMoves(count, list);
        if (count == 0) {
            interiorCount--;
            leafCount++;
            if (IsAttacked(kingSquare[sideToMove], 1 - sideToMove)) return static_cast<int16_t>(ply - startPly - MateValue);
            return 0;
        }

        // 10-11. The generated moves best first from the lazy heap, without
        // the two already searched.
        // Only nodes two plies down credit this side's history, and they are
        // interior nodes only when depth is above 2.
        MovePicker picker(list, count, depth <= 2);
        Move move;
        while (picker.Next(move)) {
            if (SameMove(move, refutation) || SameMove(move, tableMove)) continue;
            if (firstMove) {
                *line = NewPathMove(FormatMoveText(move).text, move, nullptr);
                firstMove = false;
                best = SearchChild(move, depth, alpha, beta, &(*line)->next);
                if (stopSearch) {
                    FreeMoveList(list);
                    return -Infinity;
                }
                bestMove = move;
            } else if (!SearchLaterMove(move, depth, alpha, beta, line, best, bestMove)) {
                FreeMoveList(list);
                return -Infinity;
            }
            if (best >= beta) break;
            if (best > alpha) alpha = best;
        }
    }

finish:
    // 12. Finish: free the list, credit the history, store, trace.
    if (list != nullptr) FreeMoveList(list);
    if (!(bestMove.flags & Capture)) {
        uint16_t& credit = historyTable[sideToMove][bestMove.from][bestMove.to];
        credit = static_cast<uint16_t>(credit + (1u << depth));
    }
    {
        uint8_t flag = ExactValue;
        if (best <= callAlpha) {
            flag = UpperBound;
        } else if (best >= beta) {
            flag = LowerBound;
        }
        if (transpo) TtStore(positionKey[ply], flag, depth, best, bestMove, nodeCount - entryCount);
        if (tracing) TraceToTable(bestMove, best, depth, flag);
    }
    return best;
}
