#include "search/report.h"

#include <cstdio>

#include "base/settings.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "search/searchstate.h"
#include "table/ttable.h"

namespace {

constexpr int PathColumns = 6;
constexpr const char* PathContinuation = "\n                     ";  // 21 blanks under the first column
constexpr const char* EmptyPathColumn = "        ";

}  // namespace

// Six moves per row; the last row is padded to six columns so that the
// length of the line always stands in the same place.
void PrintPath(const PathMove* line) {
    if (line == nullptr) return;
    int count = 0;
    for (const PathMove* node = line; node != nullptr; node = node->next) {
        if (count > 0 && count % PathColumns == 0) printf("%s", PathContinuation);
        printf("%-8s", PathMoveText(node).text);
        count++;
    }
    for (int i = 0; i < (PathColumns - count % PathColumns) % PathColumns; i++) printf("%s", EmptyPathColumn);
    printf("%d", count);
}

// The game's move texts from ply `from` to ply `to`, numbered before every
// White move, eight plies per row.
void PrintGamePath(int from, int to) {
    for (int i = from; i <= to; i++) {
        if (i % 2 == 0) printf("%3d.", i / 2 + 1);
        printf(" %s", RecordedMoveText(i));
        if (i % 8 == 7) printf("\n");
    }
    printf("\n");
}

// The node count printed is the one the limit sees: the driver has already
// taken the credited nodes out of it when the block is printed.
void PrintNodeStatistics(double elapsedSeconds) {
    const SearchCounts& counts = searchState.counts;
    unsigned long speed = 0;
    if (counts.nodes != 0 && elapsedSeconds != 0.0) speed = static_cast<unsigned long>(counts.nodes / elapsedSeconds);
    printf("%lu nodes (int:%lu, leaf:%lu, quies:%lu), %lu n/s\n", static_cast<unsigned long>(counts.nodes),
           static_cast<unsigned long>(counts.interior), static_cast<unsigned long>(counts.leaves),
           static_cast<unsigned long>(counts.quiescence), speed);
}

// One line of name=value pairs, so that a reader takes them in any order and
// later counts can be added at its end.
void PrintTableCounts() {
    const TableCounts& c = searchState.counts.table;
    const TableEvents& e = transpositionTable.Events();
    const auto count = [](const char* name, uint32_t value) { printf(" %s=%lu", name, static_cast<unsigned long>(value)); };
    printf("table stats:");
    count("reads", e.reads);
    count("hits_search", e.hits - c.hitsQuiesce);
    count("hits_quiesce", c.hitsQuiesce);
    count("cut_exact", c.cuts[ExactValue]);
    count("cut_lower", c.cuts[LowerBound]);
    count("cut_upper", c.cuts[UpperBound]);
    count("window_lower", c.windows[LowerBound]);
    count("window_upper", c.windows[UpperBound]);
    count("move_first", c.moveFirst);
    count("store_empty", e.storeEmpty);
    count("store_stale", e.storeStale);
    count("store_replaced", e.storeReplaced);
    count("store_same", e.storeSame);
    count("store_moved", e.storeMoved);
    count("store_dropped", e.storeDropped);
    count("collisions", e.collisions);
    if (transpositionTable.CountsFalseHits()) {
        count("false_hits", e.falseHits);
        count("rejected_moves", c.rejectedMoves);
    }
    printf("\n");
}

void PrintTableStatistics() {
    const TableEvents& e = transpositionTable.Events();
    printf("%lu filled (%5.2f%%), %lu reads, %lu hits (%5.2f%%) %lu writes\n",
           static_cast<unsigned long>(transpositionTable.Filled()), transpositionTable.FillPercent(),
           static_cast<unsigned long>(e.reads), static_cast<unsigned long>(e.hits), e.hits * 100.0 / e.reads,
           static_cast<unsigned long>(e.writes));
    if (settings.tableStats) PrintTableCounts();
    const uint32_t illegal = searchState.counts.illegalTableMoves;
    if (illegal != 0) printf("ERROR: %d illegal moves\n", static_cast<int>(illegal));
}

void PrintGeneratorStatistics() {
    printf("%lu moves in %lu times (%5.2f)\n", static_cast<unsigned long>(movesGenerated),
           static_cast<unsigned long>(generatorCalls), static_cast<double>(movesGenerated) / generatorCalls);
}

void TraceNodeEntry(int16_t alpha, int16_t beta) {
    PrintGamePath(searchState.startPly, ply - 1);
    printf("%lu (%ld, %ld), (%x, %x)\n", static_cast<unsigned long>(searchState.counts.nodes), static_cast<long>(alpha),
           static_cast<long>(beta), positionKey[ply].low, positionKey[ply].high);
}

void TraceFromTable(const Move& move, int16_t value, int depth, int flag) {
    printf("From table: %s (val:%d, depth:%d, flag:%d)\n", FormatMoveText(move).text, value, depth, flag);
}

void TraceToTable(const Move& move, int16_t value, int depth, int flag) {
    printf("To table: %s (val:%d, depth:%d, flag:%d)\n", FormatMoveText(move).text, value, depth, flag);
}
