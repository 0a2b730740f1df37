#include "search/driver.h"

#include <sys/time.h>

#include <cstdio>

#include "base/searchstate.h"
#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/ordering.h"
#include "eval/quiesce.h"
#include "search/alphabeta.h"
#include "search/report.h"
#include "table/ttable.h"

PathMove* rootPaths[RootPathCount];
int32_t lastPrintedDepth;

namespace {

constexpr int MaxStartPly = 255;
constexpr int MaxTracedIteration = 14;  // deeper iterations keep the depth shown
constexpr int FailHighMarker = -2999;
constexpr int FailLowMarker = -3000;

enum class Score { Value, FailHigh, FailLow };

double startTime;

inline int16_t PawnValue() { return static_cast<int16_t>(materialTable[MakePiece(White, Pawn)]); }

inline int16_t SearchRootMove(int depth, int alpha, int beta, PathMove** line) {
    return static_cast<int16_t>(
        -AlphaBeta(static_cast<int8_t>(depth), static_cast<int16_t>(-beta), static_cast<int16_t>(-alpha), line));
}

// One thinking line: depth, score (or a fail marker), time, nodes, line. The
// lines of an iteration's first root move set the depth shown.
void PrintThinking(Score kind, int16_t value, const PathMove* line, int iteration, bool setsDepth) {
    if (!postThinking) return;
    if (setsDepth && iteration >= 1 && iteration <= MaxTracedIteration) lastPrintedDepth = iteration;
    printf("%2d", static_cast<int>(lastPrintedDepth));
    if (kind == Score::FailHigh) {
        printf(" Mate%02d ", FailHighMarker);
    } else if (kind == Score::FailLow) {
        printf("-Mate%02d ", FailLowMarker);
    } else if (value >= MateBound) {
        printf(" Mate%02d ", (MateValue + 1 - value) / 2);
    } else if (value <= -MateBound) {
        printf("-Mate%02d ", (value + MateValue) / 2);
    } else {
        printf("%7.3f ", static_cast<double>(value) / PawnValue() * 0.1);
    }
    printf(" %8.2fs ", WallSeconds() - startTime);
    printf(" %lu ", static_cast<unsigned long>(nodeCount));
    PrintPath(line);
    printf("\n");
    fflush(stdout);
}

// Root probe: the stored move, when it fits the board, goes to the front.
void PutTableMoveFirst(Move* list, int count) {
    TtResult stored;
    if (TtProbe(positionKey[ply], stored) && TtMoveFitsBoard(stored.move) && ttMove) {
        MoveToFront(stored.move, list, count);
    }
}

void CreditHistory(const Move& move, int depth) {
    if (move.flags & Capture) return;
    uint16_t& credit = historyTable[sideToMove][move.from][move.to];
    credit = static_cast<uint16_t>(credit + (1u << depth));
}

// The move that raised the root value moves to the front of both root
// arrays; the others keep their order.
void RootMoveToFront(Move* list, int i) {
    const Move move = list[i];
    PathMove* path = rootPaths[i];
    for (int k = i; k > 0; k--) {
        list[k] = list[k - 1];
        rootPaths[k] = rootPaths[k - 1];
    }
    list[0] = move;
    rootPaths[0] = path;
}

// A search of depth 0: the capture search of the root only.
void SearchQuiescenceOnly() {
    InitEvalTables();
    const int16_t value = Quiesce(-Infinity, Infinity, &rootPaths[0], ProbeYourself, 0, 0, 0);
    PrintThinking(Score::Value, value, rootPaths[0], 0, false);
    FreeLine(rootPaths[0]);
    rootPaths[0] = nullptr;
}

}  // namespace

double WallSeconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec / 1000) * 0.001;
}

// Iterative deepening over the ordered root list, in numbered steps. The
// first root move is searched inside an aspiration window around the last
// value, every other one with a null window; a move that beats the value is
// searched again and moves to the front. The move is returned, not played.
void SearchBestMove(int8_t depthLimit, Move& move, int16_t& score) {
    // 1-3. Counters, clock and flags.
    movesGenerated = 0;
    generatorCalls = 0;
    startTime = WallSeconds();
    engineSide = sideToMove;
    stopSearch = moveNow ? 1 : 0;
    for (PathMove*& path : rootPaths) path = nullptr;
    ResetSearchCounters();

    // 4. Depth 0.
    int depth = depthLimit;
    if (depth == 0) {
        SearchQuiescenceOnly();
        move.from = NoSquare;
        return;
    }
    // 5-6.
    if (depth > MaxDepth) depth = MaxDepth;
    startPly = ply;
    if (ply > MaxStartPly) {
        printf("Warning: startPly too big!\n");
        startPly = MaxStartPly;
    }

    // 7-8. Table aging, history and piece-square tables.
    if (transpo) {
        if (!timeStamp) TtAge(ply);
        printf("[%lu positions remaining in transposition table]\n", static_cast<unsigned long>(TtCountFilled()));
    }
    ClearHistory();
    InitEvalTables();

    // 9. No legal move: the game is over.
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    if (count == 0) {
        if (IsAttacked(kingSquare[sideToMove], 1 - sideToMove)) {
            printf("[Velmora] Mate\n");
            printf("computer mates\n");
        } else {
            printf("[Velmora] Stalemate\n");
            printf("game is a draw\n");
        }
        moveNow = 1;
        move.from = NoSquare;
        return;
    }

    // 10-12. Order the root list, table move first, one line per move.
    SortRootMoves(list, count);
    if (transpo) PutTableMoveFirst(list, count);
    for (int i = 0; i < count; i++) rootPaths[i] = NewPathMove(FormatMoveText(list[i]).text, list[i], nullptr);

    // 13. Deepen.
    const int16_t pawn = PawnValue();
    int16_t value = score;
    double elapsed = 0.0;
    int completedDepth = 0;
    for (int iteration = 1; iteration <= depth;) {
        // 13.1 The root counts as an interior node of every iteration.
        interiorCount++;
        nodeCount++;
        if (NodeLimitReached()) break;
        const int childDepth = iteration - 1;

        // 13.2 Every root move in list order.
        for (int i = 0; i < count; i++) {
            if (runProtocol) {
                printf("%s (%2d/%2d)\r", rootPaths[i]->text, i + 1, static_cast<int>(count));
                fflush(stdout);
            }
            MakeMove(list[i]);
            if (i == 0) {
                // 13.2.3 The first move: full window in iteration 1, then the
                // aspiration window; a result outside it is searched again.
                const int alpha = iteration == 1 ? -Infinity : value - pawn;
                const int beta = iteration == 1 ? Infinity : value + pawn;
                PathMove** slot = &rootPaths[0]->next;
                const int16_t result = SearchRootMove(childDepth, alpha, beta, slot);
                if (stopSearch) {
                    if (iteration == 1) value = 0;
                    PrintThinking(Score::Value, value, rootPaths[0], iteration, true);
                } else if (result >= beta) {
                    PrintThinking(Score::FailHigh, value, rootPaths[0], iteration, true);
                    const int16_t research = SearchRootMove(childDepth, result, Infinity, slot);
                    if (!stopSearch) value = research;
                    PrintThinking(Score::Value, value, rootPaths[0], iteration, false);
                } else if (result <= alpha) {
                    PrintThinking(Score::FailLow, value, rootPaths[0], iteration, true);
                    const int16_t research = SearchRootMove(childDepth, -Infinity, result, slot);
                    if (!stopSearch) value = research;
                    PrintThinking(Score::Value, value, rootPaths[0], iteration, false);
                } else {
                    value = result;
                    PrintThinking(Score::Value, value, rootPaths[0], iteration, true);
                }
            } else {
                // 13.2.4 A later move: null window; a better one is searched
                // again from its value up and becomes the first move.
                PathMove** slot = &rootPaths[i]->next;
                const int16_t result = SearchRootMove(childDepth, value, value + 1, slot);
                if (result > value && !stopSearch) {
                    PrintThinking(Score::FailHigh, value, rootPaths[i], iteration, false);
                    const int16_t research = SearchRootMove(childDepth, result, Infinity, slot);
                    if (!stopSearch) value = research;
                    RootMoveToFront(list, i);
                    PrintThinking(Score::Value, value, rootPaths[0], iteration, false);
                }
            }
            // 13.2.6-7 Take back; stop on the node limit or a shortest mate.
            UnmakeMove();
            if (stopSearch) break;
            if (value == MateValue - iteration) {
                printf("--> Shortest mate found, stop searching\n");
                stopSearch = 1;
                break;
            }
        }

        // 13.3-13.4 End of the iteration, history credit of the best move.
        elapsed = WallSeconds() - startTime;
        printf("====================[ %.2f ]====================\n", elapsed);
        completedDepth = iteration;
        CreditHistory(list[0], iteration);

        // 13.5-13.6
        if (value <= -MateBound) {
            printf("--> Best value loses, stop searching\n");
            break;
        }
        iteration++;
        if (stopSearch) break;
    }

    // 14. The first move of the list is the answer.
    move = list[0];
    score = value;
    FreeMoveList(list);
    for (int i = 0; i < count; i++) {
        FreeLine(rootPaths[i]);
        rootPaths[i] = nullptr;
    }

    // 15-16. Report, and store the root.
    nodeCount -= nodeBase;
    PrintNodeStatistics(elapsed);
    if (transpo) {
        TtStore(positionKey[ply], ExactValue, completedDepth, value, move, nodeCount + nodeBase);
        PrintTableStatistics();
    }
    PrintGeneratorStatistics();
}
