#include "search/driver.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>

#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/alphabeta.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "search/standpat.h"
#include "search/tablemove.h"
#include "table/ttable.h"

namespace {

constexpr int MaxStartPly = 255;
constexpr int MaxTracedIteration = 14;  // deeper iterations keep the depth shown
constexpr int FailHighMarker = -2999;
constexpr int FailLowMarker = -3000;

enum class Score { Value, FailHigh, FailLow };

// The search under way asked for this.
const SearchConfig& config = searchState.config;

// The hard time limit and the front end's poll, every PollInterval interior
// nodes.
bool PollClockAndInput() {
    if (++searchState.pollCount % PollInterval != 0) return false;
    if (config.hardSeconds && WallSeconds() - searchState.startTime >= *config.hardSeconds) return true;
    return config.poll != nullptr && config.poll();
}

inline int16_t PawnValue() { return static_cast<int16_t>(materialTable[MakePiece(White, Pawn)]); }

inline int16_t SearchRootMove(int depth, int alpha, int beta, PathMove** line) {
    return static_cast<int16_t>(
        -AlphaBeta(static_cast<int8_t>(depth), static_cast<int16_t>(-beta), static_cast<int16_t>(-alpha), line));
}

// One thinking line: depth, score (or a fail marker), time, nodes, line. The
// lines of an iteration's first root move set the depth shown.
void PrintThinking(Score kind, int16_t value, const PathMove* line, int iteration, bool setsDepth) {
    if (!config.post) return;
    if (config.thinking != nullptr) {
        if (kind == Score::Value && !searchState.stop) {
            const SearchCounts& counts = searchState.counts;
            config.thinking(iteration, value, WallSeconds() - searchState.startTime, counts.nodes - counts.credited,
                            line);
        }
        return;
    }
    if (setsDepth && iteration >= 1 && iteration <= MaxTracedIteration) searchState.lastPrintedDepth = iteration;
    printf("%2d", static_cast<int>(searchState.lastPrintedDepth));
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
    printf(" %8.2fs ", WallSeconds() - searchState.startTime);
    printf(" %lu ", static_cast<unsigned long>(searchState.counts.nodes));
    PrintPath(line);
    printf("\n");
    fflush(stdout);
}

// Root probe: the stored move, when it fits the board, goes to the front.
void PutTableMoveFirst(Move* list, int count) {
    TtResult stored;
    if (!transpositionTable.Probe(positionKey[ply], stored)) return;
    const Move move = MoveFromTable(stored.move);
    if (TableMoveFits(move) && settings.ttMove) {
        searchState.counts.table.moveFirst++;
        MoveToFront(move, list, count);
    }
}

// The move that raised the root value moves to the front of both root
// arrays; the others keep their order.
void RootMoveToFront(Move* list, int i) {
    const Move move = list[i];
    PathMove* path = searchState.rootPaths[i];
    for (int k = i; k > 0; k--) {
        list[k] = list[k - 1];
        searchState.rootPaths[k] = searchState.rootPaths[k - 1];
    }
    list[0] = move;
    searchState.rootPaths[0] = path;
}

// A search of depth 0: the capture search of the root only.
void SearchQuiescenceOnly() {
    printf("\n");
    const int16_t value = Quiesce(-Infinity, Infinity, &searchState.rootPaths[0], ProbeYourself);
    PrintThinking(Score::Value, value, searchState.rootPaths[0], 0, false);
    FreeLine(searchState.rootPaths[0]);
    searchState.rootPaths[0] = nullptr;
}

// The first root move: the full window in iteration 1, then the aspiration
// window of a pawn around the last value; a result outside it is searched
// again with the window open on that side.
void SearchFirstRootMove(int iteration, int16_t& value) {
    const int childDepth = iteration - 1;
    const int16_t pawn = PawnValue();
    const int alpha = iteration == 1 ? -Infinity : value - pawn;
    const int beta = iteration == 1 ? Infinity : value + pawn;
    PathMove* const line = searchState.rootPaths[0];
    PathMove** slot = &line->next;
    const int16_t result = SearchRootMove(childDepth, alpha, beta, slot);
    if (searchState.stop) {
        if (iteration == 1) value = 0;
        PrintThinking(Score::Value, value, line, iteration, true);
    } else if (result >= beta) {
        PrintThinking(Score::FailHigh, value, line, iteration, true);
        const int16_t research = SearchRootMove(childDepth, result, Infinity, slot);
        if (!searchState.stop) value = research;
        PrintThinking(Score::Value, value, line, iteration, false);
    } else if (result <= alpha) {
        PrintThinking(Score::FailLow, value, line, iteration, true);
        const int16_t research = SearchRootMove(childDepth, -Infinity, result, slot);
        if (!searchState.stop) value = research;
        PrintThinking(Score::Value, value, line, iteration, false);
    } else {
        value = result;
        PrintThinking(Score::Value, value, line, iteration, true);
    }
}

// A later root move: a null window above the value; a better move is searched
// again from its value up and becomes the first move.
void SearchLaterRootMove(int iteration, Move* list, int i, int16_t& value) {
    const int childDepth = iteration - 1;
    PathMove** slot = &searchState.rootPaths[i]->next;
    const int16_t result = SearchRootMove(childDepth, value, value + 1, slot);
    if (result > value && !searchState.stop) {
        PrintThinking(Score::FailHigh, value, searchState.rootPaths[i], iteration, false);
        const int16_t research = SearchRootMove(childDepth, result, Infinity, slot);
        if (!searchState.stop) value = research;
        RootMoveToFront(list, i);
        PrintThinking(Score::Value, value, searchState.rootPaths[0], iteration, false);
    }
}

// One iteration over the root list in its order; it ends early on the node
// limit or when a shortest mate is found.
void SearchRootMoves(int iteration, Move* list, int count, int16_t& value) {
    for (int i = 0; i < count; i++) {
        searchState.progress.depth = iteration;
        searchState.progress.movesLeft = count - i - 1;
        if (config.progress) {
            printf("%s (%2d/%2d)\r", PathMoveText(searchState.rootPaths[i]).text, i + 1, count);
            fflush(stdout);
        }
        MakeMove(list[i]);
        if (i == 0) {
            SearchFirstRootMove(iteration, value);
        } else {
            SearchLaterRootMove(iteration, list, i, value);
        }
        UnmakeMove();
        if (searchState.stop) return;
        if (value == MateValue - iteration) {
            printf("--> Shortest mate found, stop searching\n");
            searchState.stop = true;
            return;
        }
    }
}

// Counters, clock, limits and the stop flag of a new search.
void StartSearch(const SearchConfig& asked) {
    searchState.config = asked;
    movesGenerated = 0;
    generatorCalls = 0;
    searchState.startTime = WallSeconds();
    searchState.stop = config.stopAtStart;
    searchState.progress = SearchProgress{};
    searchState.poll = config.hardSeconds || config.poll != nullptr ? PollClockAndInput : nullptr;
    for (PathMove*& path : searchState.rootPaths) path = nullptr;
    searchState.counts = SearchCounts{};
    transpositionTable.ResetEvents();
}

// The root is where mate-distance values count from; the table stamps only
// its low byte, hence the cap.
void SetStartPly() {
    searchState.startPly = ply;
    if (ply > MaxStartPly) {
        printf("Warning: startPly too big!\n");
        searchState.startPly = MaxStartPly;
    }
}

// Table aging and history, and the blank line before the search's own output.
void PrepareTables() {
    if (settings.transpo) {
        transpositionTable.NewSearch(searchState.startPly);
        if (!transpositionTable.Settings().timeStamps) transpositionTable.Age(ply);
        printf("[%lu positions remaining in transposition table]\n",
               static_cast<unsigned long>(transpositionTable.Filled()));
    }
    ClearHistory();
    printf("\n");
}

// The game is over at the root. The search offers no move, by which the
// protocol loop knows not to search again; it leaves no stop behind for the
// next search (after a take-back or a new position).
void ReportGameOver() {
    if (IsAttacked(kingSquare[sideToMove], 1 - sideToMove, occupied)) {
        printf("[Velmora] Mate\n");
        printf("computer mates\n");
    } else {
        printf("[Velmora] Stalemate\n");
        printf("game is a draw\n");
    }
}

// The root list best first, the table move in front, one line per move.
void OrderRootMoves(Move* list, int count) {
    SortRootMoves(list, count);
    if (settings.transpo) PutTableMoveFirst(list, count);
    for (int i = 0; i < count; i++) searchState.rootPaths[i] = NewPathMove(list[i], nullptr);
}

// Frees the root list and lines, prints the statistics and stores the root.
void FinishSearch(Move* list, int count, const Move& move, int16_t value, int completedDepth, double elapsed) {
    FreeMoveList(list);
    for (int i = 0; i < count; i++) {
        FreeLine(searchState.rootPaths[i]);
        searchState.rootPaths[i] = nullptr;
    }
    SearchCounts& counts = searchState.counts;
    counts.nodes -= counts.credited;
    searchState.progress.seconds = elapsed;
    searchState.progress.nodes = counts.nodes;
    searchState.progress.best = move;
    searchState.rootList = nullptr;
    PrintNodeStatistics(elapsed);
    if (settings.transpo) {
        const int16_t stored = ValueToTable(value, ply - searchState.startPly);
        transpositionTable.Store(positionKey[ply], ExactValue, completedDepth, stored, move,
                                 counts.nodes + counts.credited);
        PrintTableStatistics();
    }
    PrintGeneratorStatistics();
}

// Drops the excluded moves from the root list, keeping the order of the
// others; the moves left.
uint8_t LeaveOutExcluded(Move* list, uint8_t& count) {
    uint8_t kept = 0;
    for (uint8_t i = 0; i < count; i++) {
        bool excluded = false;
        for (const Move& move : config.excluded) excluded = excluded || SameMove(move, list[i]);
        if (!excluded) list[kept++] = list[i];
    }
    count = kept;
    return kept;
}

}  // namespace

bool NextIterationFits(double elapsed, const IterationCost& last, const IterationCost& beforeLast, double seconds) {
    // The growth of an iteration over the one before: about the square root
    // of the moves at alpha-beta's best, more where ordering fails.
    constexpr double LeastGrowth = 1.5;
    constexpr double MostGrowth = 8.0;
    const double growth = beforeLast.nodes > 0 ? static_cast<double>(last.nodes) / beforeLast.nodes : MostGrowth;
    return elapsed + last.seconds * std::clamp(growth, LeastGrowth, MostGrowth) <= seconds;
}

SearchProgress CurrentProgress() {
    if (searchState.rootList == nullptr) return searchState.progress;
    SearchProgress now = searchState.progress;
    now.seconds = WallSeconds() - searchState.startTime;
    now.nodes = searchState.counts.nodes - searchState.counts.credited;
    now.best = searchState.rootList[0];
    return now;
}

void ForgetPrintedDepth() { searchState.lastPrintedDepth = 0; }

double WallSeconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec / 1000) * 0.001;
}

// Iterative deepening over the ordered root list: one more ply per
// iteration until the depth, a stop, or a value that loses. The move is
// returned, not played; `score` comes in as the value a search stopped before
// its first iteration returns.
void SearchBestMove(const SearchConfig& asked, Move& move, int16_t& score) {
    StartSearch(asked);
    const int depthLimit = config.depth.value_or(MaxDepth);
    if (depthLimit == 0) {
        SearchQuiescenceOnly();
        move.from = NoSquare;
        return;
    }
    const int depth = depthLimit > MaxDepth ? MaxDepth : depthLimit;
    SetStartPly();
    PrepareTables();

    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    if (count == 0) {
        ReportGameOver();
        move.from = NoSquare;
        return;
    }
    if (!config.excluded.empty() && LeaveOutExcluded(list, count) == 0) {
        FreeMoveList(list);
        move.from = NoSquare;
        return;
    }
    OrderRootMoves(list, count);
    searchState.rootList = list;
    searchState.progress.totalMoves = count;

    int16_t value = score;
    double elapsed = 0.0;
    int completedDepth = 0;
    IterationCost last, beforeLast;
    for (int iteration = 1; iteration <= depth; iteration++) {
        const double began = elapsed;
        const uint32_t nodesBefore = searchState.counts.nodes - searchState.counts.credited;
        // The root counts as an interior node of every iteration.
        searchState.counts.interior++;
        searchState.counts.nodes++;
        if (NodeLimitReached()) break;
        SearchRootMoves(iteration, list, count, value);
        elapsed = WallSeconds() - searchState.startTime;
        beforeLast = last;
        last = IterationCost{elapsed - began, searchState.counts.nodes - searchState.counts.credited - nodesBefore};
        printf("====================[ %.2f ]====================\n", elapsed);
        completedDepth = iteration;
        CreditHistory(list[0], iteration);
        if (value <= -MateBound) {
            printf("--> Best value loses, stop searching\n");
            break;
        }
        if (searchState.stop) break;
        if (iteration < depth && config.softSeconds &&
            !NextIterationFits(WallSeconds() - searchState.startTime, last, beforeLast, *config.softSeconds))
            break;
    }

    move = list[0];
    score = value;
    if (config.line != nullptr) {
        config.line->clear();
        for (const PathMove* node = searchState.rootPaths[0]; node != nullptr; node = node->next)
            config.line->push_back(node->move);
    }
    FinishSearch(list, count, move, value, completedDepth, elapsed);
}
