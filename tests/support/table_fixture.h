// Table tests start from the initial position with the default settings and
// zero counters; each allocates the table it needs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "base/settings.h"
#include "search/searchstate.h"
#include "support/engine_setup.h"
#include "table/ttable.h"

// The default settings but for the size, the levels and the scheme.
inline TableSettings TableOf(uint32_t sizeBits, bool twoLevels, uint8_t scheme = DefaultKeepMethod) {
    TableSettings settings;
    settings.sizeBits = sizeBits;
    settings.twoLevels = twoLevels;
    settings.scheme = scheme;
    return settings;
}

inline void AllocateTable(const TableSettings& settings) { ASSERT_TRUE(transpositionTable.Allocate(settings)); }

class TableTest : public testing::Test {
protected:
    TranspositionTable& table = transpositionTable;

    void SetUp() override {
        ResetToInitialPosition();
        settings = Settings{};
        searchState.counts = SearchCounts{};
        searchState.startPly = 0;
    }
    void TearDown() override {
        settings = Settings{};
        ResetToInitialPosition();
    }
};
