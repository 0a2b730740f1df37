// Shared set-up of the search tests: settings, a fresh table, and one search
// with its captured output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/settings.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/options.h"
#include "search/driver.h"
#include "search/lines.h"
#include "support/engine_setup.h"
#include "table/ttable.h"

struct SearchOutcome {
    Move move;
    int16_t score;
    std::string out;
};

// A fresh table of 2^bits entries; the settings say the same, for the output.
inline void UseTable(uint8_t bits, bool twoLevels, uint8_t scheme = SchemeBigAll) {
    settings.nrTtBits = bits;
    settings.twoLevelTable = twoLevels;
    settings.keepMethod = scheme;
    ASSERT_TRUE(transpositionTable.Allocate(ChosenTableSettings()));
}

// What RunSearch asks of the search besides the depth; the fixture starts
// every test from the defaults.
inline SearchConfig testSearch;

// The engine's side is the side to move, as in the engine's own searches.
inline SearchOutcome RunSearch(int depth, int16_t score = 0) {
    SearchOutcome outcome{Move{NoSquare, NoSquare, Empty, Empty, 0}, score, ""};
    SearchConfig config = testSearch;
    config.depth = depth;
    engineSide = sideToMove;
    testing::internal::CaptureStdout();
    SearchBestMove(config, outcome.move, outcome.score);
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

// Default settings with a fresh default-sized table, no progress lines, and
// a check that no search leaves a move list or a line alive.
class SearchFixture : public testing::Test {
protected:
    void SetUp() override {
        ResetToInitialPosition();
        settings = Settings{};
        UseTable(49, true);
        testSearch = SearchConfig{};
        searchState.lastPrintedDepth = 0;
        ASSERT_EQ(allocatedMoveLists, 0);
        ASSERT_EQ(searchState.lines.allocated, 0);
    }
    void TearDown() override {
        EXPECT_EQ(allocatedMoveLists, 0);
        EXPECT_EQ(searchState.lines.allocated, 0);
        settings = Settings{};
        UseTable(49, true);
        testSearch = SearchConfig{};
        ResetToInitialPosition();
    }
};
