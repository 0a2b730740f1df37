#include <gtest/gtest.h>

#include "bench/search_positions.h"
#include "board/moves.h"
#include "eval/lines.h"
#include "support/engine_setup.h"

namespace {

// The node count of the benchmark set with the fixed random.tab. It changes
// only when the search visits other nodes: a new figure must be explained
// (a deliberate change of ordering, pruning or evaluation), never just copied.
constexpr uint64_t searchSignature = 483960;

TEST(SearchSignatureTest, BenchmarkSetVisitsTheKnownNumberOfNodes) {
    InitEngineForTests();
    uint64_t total = 0;
    for (const BenchPosition& position : benchPositions) {
        testing::internal::CaptureStdout();
        const BenchResult result = SearchBenchPosition(position);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(result.move.from, NoSquare) << position.fen;
        EXPECT_EQ(allocatedMoveLists, 0);
        EXPECT_EQ(allocatedPathMoves, 0);
        total += result.nodes;
    }
    EXPECT_EQ(total, searchSignature);
    SetDefaultSettings();
    postThinking = 1;
    runProtocol = 1;
    ResetToInitialPosition();
}

}  // namespace
