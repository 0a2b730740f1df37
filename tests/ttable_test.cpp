#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>

#include "base/settings.h"
#include "board/position.h"
#include "search/tablemove.h"
#include "support/engine_setup.h"
#include "support/table_fixture.h"
#include "table/ttable.h"

namespace {

constexpr HashKey MakeKey(uint32_t low, uint32_t high) { return HashKey{low, high}; }

const Move e2e4{53, 85, Empty, Empty, DoubleStep};

using TtTest = TableTest;

TEST_F(TtTest, MovePackingTablesMapSquaresFlagsAndPromotions) {
    EXPECT_EQ(indexToSquare[0], 33);   // a1
    EXPECT_EQ(indexToSquare[1], 49);   // a2
    EXPECT_EQ(indexToSquare[7], 145);  // a8
    EXPECT_EQ(indexToSquare[8], 34);   // b1
    EXPECT_EQ(indexToSquare[63], 152); // h8
    for (int i = 0; i < 64; i++) EXPECT_EQ(squareToIndex[indexToSquare[i]], i);
    EXPECT_EQ(squareToIndex[0], 0);
    EXPECT_EQ(squareToIndex[41], 0);  // off the board, right of h1

    const uint8_t flags[8] = {0, 1, 2, 4, 24, 16, 32, 48};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(indexToFlags[i], flags[i]);
        EXPECT_EQ(flagsToIndex[flags[i]], i);
    }
    EXPECT_EQ(flagsToIndex[8], 0);

    const uint8_t promotions[4] = {4, 8, 16, 32};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(indexToPromotion[i], promotions[i]);
        EXPECT_EQ(promotionToIndex[promotions[i] | WhiteBit], i);
        EXPECT_EQ(promotionToIndex[promotions[i]], i);
    }
    EXPECT_EQ(promotionToIndex[0], 0);
    EXPECT_EQ(promotionToIndex[Knight | Queen], 0);  // the knight bit wins
    EXPECT_EQ(promotionToIndex[Rook | Queen], 2);

    // Unpacked without a board: no captured piece, a promotion's kind without colour.
    const Move promotion{114, 145, 16, 33, Promotion | Capture};
    EXPECT_TRUE(SameMove(UnpackMove(PackMove(promotion)), Move{114, 145, Empty, Queen, Promotion | Capture}));
    EXPECT_TRUE(SameMove(UnpackMove(PackMove(e2e4) | 12345u), e2e4));
}

TEST_F(TtTest, StoredE2E4HasTheSpecifiedDataWord) {
    AllocateTable(TableOf(17, false));
    HashKey key = positionKey[0];
    table.Store(key, ExactValue, 3, 25, e2e4, 7);
    const TtEntry& entry = table.EntryAt(key.low & 0x1FFFF);
    EXPECT_EQ(entry.data, (33u << 26) | (35u << 20) | (0u << 18) | (1u << 15) | (25u + 16000u));
    EXPECT_EQ(PackMove(e2e4) | (25u + 16000u), entry.data);
    EXPECT_EQ(entry.key, key.high);
    EXPECT_EQ(entry.count, 7u);
    EXPECT_EQ(entry.stamp, 0u);
}

TEST_F(TtTest, DefaultTableSplitsKeyIntoIndexAndCheckWordOverTwoLevels) {
    AllocateTable(TableOf(49, true, SchemeNew));  // the default size: 2^17 entries, index bits 16
    EXPECT_EQ(table.EntryCount(), 131072u);
    EXPECT_EQ(table.IndexBits(), 16u);

    const uint32_t slot = 0x1234;
    HashKey first = MakeKey((1u << 16) + slot, 0xCAFEBABE);
    table.Store(first, LowerBound, 5, 10, e2e4, 1);
    EXPECT_EQ(table.EntryAt(slot).check, (1u << 16) | (5u << 2) | 3u);
    EXPECT_EQ(table.EntryAt(slot).key, 0xCAFEBABEu);

    HashKey second = MakeKey((2u << 16) + slot, 0xCAFEBABE);
    table.Store(second, UpperBound, 2, 20, e2e4, 1);
    EXPECT_EQ(table.EntryAt(slot).check, (1u << 16) | (5u << 2) | 3u);
    EXPECT_EQ(table.EntryAt(slot + (1u << 16)).check, (2u << 16) | (2u << 2) | 2u);

    TtResult result;
    ASSERT_TRUE(table.Probe(second, result));
    EXPECT_EQ(table.Events().reads, 2u);
    EXPECT_EQ(table.Events().hits, 1u);
    EXPECT_EQ(result.value, 20);
    EXPECT_EQ(result.flag, UpperBound);
    EXPECT_EQ(result.depth, 2);
}

TEST_F(TtTest, OneLevelSevenBitTableStoresKeyBitsAboveBitSeven) {
    AllocateTable(TableOf(7, false));
    EXPECT_EQ(table.EntryCount(), 128u);
    EXPECT_EQ(table.IndexBits(), 7u);
    HashKey key = MakeKey(0xABCDEF12, 0x01020304);
    table.Store(key, ExactValue, 40, -3, e2e4, 99);  // depth is clamped to 31 when stored
    EXPECT_EQ(table.EntryAt(0x12).check, 0xABCDEF00u | (31u << 2) | 1u);

    TtResult result;
    ASSERT_TRUE(table.Probe(key, result));
    EXPECT_EQ(result.depth, 31);
    EXPECT_EQ(result.flag, ExactValue);
    EXPECT_EQ(result.value, -3);
    EXPECT_EQ(result.count, 99u);
    EXPECT_EQ(result.move & ~0x7FFFu, PackMove(e2e4));
}

// The table keeps the width, the levels and the scheme it was allocated
// with: changing the settings afterwards moves no slot. Two positions that
// share a first slot are both kept with two levels; with one level (scheme
// New) the newer one wins.
TEST_F(TtTest, TableKeepsItsIndexWidthAndLevelsWhenTheSettingsChange) {
    struct WidthCase {
        uint8_t sizeBits;
        bool twoLevels;
        uint32_t indexBits;
        uint64_t entries;
    };
    const WidthCase cases[] = {{49, true, 16, 131072}, {49, false, 17, 131072}, {12, true, 11, 4096}, {40, false, 8, 256}};
    for (const WidthCase& c : cases) {
        AllocateTable(TableOf(c.sizeBits, c.twoLevels, SchemeNew));
        settings.nrTtBits = MinTtBits;
        settings.twoLevelTable = !c.twoLevels;
        settings.keepMethod = SchemeOld;
        EXPECT_EQ(table.IndexBits(), c.indexBits) << int(c.sizeBits);
        EXPECT_EQ(table.EntryCount(), c.entries) << int(c.sizeBits);
        const uint32_t topSlot = (1u << c.indexBits) - 1;
        const HashKey older = MakeKey(topSlot | (1u << 30), 0x11);
        const HashKey newer = MakeKey(topSlot | (2u << 30), 0x22);
        table.Store(older, ExactValue, 3, 41, e2e4, 1);
        table.Store(newer, ExactValue, 3, 42, e2e4, 1);
        TtResult result;
        ASSERT_TRUE(table.Probe(newer, result)) << int(c.sizeBits);
        EXPECT_EQ(result.value, 42);
        EXPECT_EQ(table.Probe(older, result), c.twoLevels) << int(c.sizeBits);
        EXPECT_EQ(table.Filled(), c.twoLevels ? 2u : 1u) << int(c.sizeBits);
    }
}

TEST_F(TtTest, BitCountIsTakenModulo32) {
    AllocateTable(TableOf(static_cast<uint8_t>(300), false));  // the setting's byte holds 44, used as 12
    EXPECT_EQ(table.EntryCount(), 4096u);
    EXPECT_EQ(table.IndexBits(), 12u);
}

// Filling every slot reaches every entry and no more: 2^(bits mod 32) of them.
TEST_F(TtTest, TableHoldsExactlyTwoToTheBitsEntries) {
    struct SizeCase {
        uint8_t bits;
        bool twoLevels;
        uint32_t entries;
    };
    const SizeCase cases[] = {{39, false, 128}, {40, true, 256}, {10, false, 1024}};
    for (const SizeCase& c : cases) {
        AllocateTable(TableOf(c.bits, c.twoLevels, SchemeNew));
        ASSERT_EQ(table.EntryCount(), c.entries);
        uint32_t slots = c.twoLevels ? c.entries / 2 : c.entries;
        for (uint32_t i = 0; i < slots; i++) {
            table.Store(MakeKey(i, 1), ExactValue, 1, 0, e2e4, 1);
            if (c.twoLevels) table.Store(MakeKey(i + slots, 2), ExactValue, 1, 0, e2e4, 1);
        }
        EXPECT_EQ(table.Filled(), c.entries) << int(c.bits);
        EXPECT_DOUBLE_EQ(table.FillPercent(), 100.0);
    }
}

// The kernel's huge pages backing the mapping that holds `address`, in KiB,
// as /proc/self/smaps reports them.
uint64_t HugePagesKiBAt(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    std::string line;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2 && line.find(':') > 8) {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            return std::stoull(line.substr(14));
        }
    }
    return 0;
}

// A table larger than the caches is mapped on its own with huge pages asked
// for, which the kernel then gives at the first touch; it reads empty on
// every page, keeps what is stored at either end, and gives way to a small
// table again. Where the kernel gives no huge pages at all, only the rest is
// tested.
TEST_F(TtTest, LargeTableIsOnHugePagesAndReadsEmpty) {
    AllocateTable(TableOf(20, false));  // 2^20 entries of 20 bytes, beyond the caches
    ASSERT_EQ(table.EntryCount(), uint64_t{1} << 20);
    int written = 0;
    for (uint64_t i = 0; i < table.EntryCount(); i += 4096 / sizeof(TtEntry)) {
        const TtEntry& entry = table.EntryAt(i);
        written += entry.check != 0 || entry.data != 0;
    }
    EXPECT_EQ(written, 0);
    for (uint32_t index : {0u, (1u << 20) - 1}) {
        table.Store(MakeKey(index, 5), ExactValue, 2, 40, e2e4, 1);
        TtResult result;
        ASSERT_TRUE(table.Probe(MakeKey(index, 5), result)) << index;
        EXPECT_EQ(result.value, 40) << index;
    }
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    if (modes.find("[madvise]") != std::string::npos || modes.find("[always]") != std::string::npos) {
        EXPECT_GE(HugePagesKiBAt(&table.EntryAt(0)), 2048u) << modes;
    }
    AllocateTable(TableOf(10, false));
    EXPECT_EQ(table.EntryCount(), 1024u);
    EXPECT_EQ(table.Filled(), 0u);
    if (modes.find("[madvise]") == std::string::npos && modes.find("[always]") == std::string::npos)
        GTEST_SKIP() << "the kernel gives no transparent huge pages: " << (modes.empty() ? "no setting" : modes);
}

TEST_F(TtTest, FillCountAndPercentCountNonEmptyEntries) {
    AllocateTable(TableOf(9, true));  // 512 entries
    for (uint32_t i = 0; i < 64; i++) table.Store(MakeKey(i * 3, 7), ExactValue, 1, 0, e2e4, 1);
    EXPECT_EQ(table.Filled(), 64u);
    EXPECT_DOUBLE_EQ(table.FillPercent(), 12.5);
    table.Clear();
    EXPECT_EQ(table.Filled(), 0u);
    TtResult result;
    EXPECT_FALSE(table.Probe(MakeKey(3, 7), result));
}

// The fill count is kept by the writes; a scan of the table is the truth it
// must match after every kind of write: collisions under every scheme, stale
// entries moved to the second level, entries stored empty, and aging.
TEST_F(TtTest, RunningFillCountMatchesAScanOfTheTable) {
    const auto scan = [this] {
        uint32_t filled = 0;
        for (uint64_t i = 0; i < table.EntryCount(); i++) filled += (table.EntryAt(i).check & 3u) != 0;
        return filled;
    };
    for (bool twoLevels : {false, true}) {
        for (uint8_t scheme : {SchemeNew, SchemeOld, SchemeDeep, SchemeBig1, SchemeBigAll}) {
            for (int stamps : {0, 1}) {
                TableSettings settings = TableOf(8, twoLevels, scheme);
                settings.timeStamps = stamps;
                settings.keepPly = 3;
                AllocateTable(settings);
                uint32_t seed = 12345u + scheme;
                for (int i = 0; i < 3000; i++) {
                    seed = seed * 1103515245u + 12345u;
                    if (i % 300 == 0) table.NewSearch(static_cast<uint16_t>(i / 300));
                    const HashKey key = MakeKey(seed >> 8, seed & 0xF);
                    table.Store(key, static_cast<uint8_t>(seed & 3), static_cast<int>((seed >> 4) & 7), 0, e2e4,
                                (seed >> 12) & 63);
                    if (i % 500 == 499 && !stamps) table.Age(static_cast<uint16_t>(i / 300));
                    ASSERT_EQ(table.Filled(), scan()) << int(scheme) << twoLevels << stamps << " at " << i;
                }
                EXPECT_GT(table.Filled(), 0u);
            }
        }
    }
    AllocateTable(TableOf(8, true));
    EXPECT_EQ(table.Filled(), 0u);  // a new table starts empty
}

TEST_F(TtTest, ProbeCountsReadsPerSlotAndStopsAtAnEmptyFirstSlot) {
    AllocateTable(TableOf(18, true, SchemeNew));
    HashKey a = MakeKey(5 | (1u << 20), 0xAAAA0000);
    HashKey b = MakeKey(5 | (2u << 20), 0xBBBB0000);
    HashKey c = MakeKey(5 | (3u << 20), 0xCCCC0000);
    TtResult result;

    EXPECT_FALSE(table.Probe(a, result));  // empty table: one read
    EXPECT_EQ(table.Events().reads, 1u);

    table.Store(a, ExactValue, 1, 0, e2e4, 1);
    table.Store(b, ExactValue, 1, 0, e2e4, 1);  // collision: to the second level
    EXPECT_FALSE(table.Probe(c, result));   // both levels examined
    EXPECT_EQ(table.Events().reads, 3u);
    EXPECT_EQ(table.Events().hits, 0u);

    table.EntryAt(5).check = 0;  // the first level empties: the second is not looked at
    EXPECT_FALSE(table.Probe(b, result));
    EXPECT_EQ(table.Events().reads, 4u);
    EXPECT_EQ(table.Events().hits, 0u);

    // A different high word is another position even with equal low words.
    AllocateTable(TableOf(17, false));
    table.Store(a, ExactValue, 1, 0, e2e4, 1);
    EXPECT_FALSE(table.Probe(MakeKey(a.low, 0xAAAA0001), result));
    EXPECT_TRUE(table.Probe(a, result));
}

// Position A is written first, then position B (same slot, other key) under
// the case's settings; keepPly is 180 and A's search started at ply 10.
struct ReplacementCase {
    const char* name;
    uint8_t scheme;
    bool twoLevels;
    bool timeStamps;
    bool exactDisplacesBounds;
    uint8_t oldFlag;
    int oldDepth;
    uint32_t oldCount;
    uint8_t newFlag;
    int newDepth;
    uint32_t newCount;
    uint16_t newStartPly;  // 191 or more makes A stale when time stamps are on
    char first;            // what slot I holds afterwards: 'A', 'B' or '-' (empty)
    char second;           // slot I + 2^B with two levels
    uint32_t collisions;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.name; }

const ReplacementCase replacementCases[] = {
    // One level.
    {"1-New", SchemeNew, false, true, false, 2, 5, 100, 2, 1, 1, 100, 'B', '-', 1},
    {"1-Old", SchemeOld, false, true, false, 2, 1, 1, 2, 9, 999, 100, 'A', '-', 1},
    {"1-Old-exactDisplacesBound", SchemeOld, false, true, true, 2, 1, 1, 1, 1, 1, 100, 'B', '-', 1},
    {"1-Old-exactKeepsExact", SchemeOld, false, true, true, 1, 1, 1, 1, 1, 1, 100, 'A', '-', 1},
    {"1-Old-flagOff", SchemeOld, false, true, false, 3, 1, 1, 1, 1, 1, 100, 'A', '-', 1},
    {"1-New-boundOverExact", SchemeNew, false, true, true, 1, 1, 1, 3, 1, 1, 100, 'B', '-', 1},
    {"1-Deep-equal", SchemeDeep, false, true, false, 2, 4, 1, 2, 4, 1, 100, 'B', '-', 1},
    {"1-Deep-shallower", SchemeDeep, false, true, false, 2, 4, 1, 2, 3, 999, 100, 'A', '-', 1},
    {"1-Deep-exactOverBound", SchemeDeep, false, true, true, 2, 4, 1, 1, 3, 1, 100, 'B', '-', 1},
    {"1-Big1-equal", SchemeBig1, false, true, false, 2, 1, 100, 2, 1, 100, 100, 'B', '-', 1},
    {"1-Big1-smaller", SchemeBig1, false, true, false, 2, 1, 100, 2, 9, 99, 100, 'A', '-', 1},
    {"1-BigAll-bigger", SchemeBigAll, false, true, false, 2, 9, 100, 2, 1, 101, 100, 'B', '-', 1},
    {"1-BigAll-smaller", SchemeBigAll, false, true, false, 2, 1, 100, 2, 9, 50, 100, 'A', '-', 1},
    {"1-Old-stale", SchemeOld, false, true, false, 2, 1, 1, 2, 1, 1, 191, 'B', '-', 0},
    {"1-Old-notYetStale", SchemeOld, false, true, false, 2, 1, 1, 2, 1, 1, 190, 'A', '-', 1},
    {"1-Old-noTimeStamps", SchemeOld, false, false, false, 2, 1, 1, 2, 1, 1, 191, 'A', '-', 1},
    {"1-Deep-staleShallower", SchemeDeep, false, true, false, 2, 9, 1, 2, 1, 1, 200, 'B', '-', 0},
    // Two levels.
    {"2-New", SchemeNew, true, true, false, 2, 1, 1, 2, 9, 999, 100, 'A', 'B', 1},
    {"2-Old", SchemeOld, true, true, false, 2, 1, 1, 2, 9, 999, 100, 'A', 'B', 1},
    {"2-Old-flagIgnored", SchemeOld, true, true, true, 2, 1, 1, 1, 1, 1, 100, 'A', 'B', 1},
    {"2-Deep-equal", SchemeDeep, true, true, false, 2, 4, 1, 2, 4, 1, 100, 'B', 'A', 1},
    {"2-Deep-shallower", SchemeDeep, true, true, false, 2, 4, 1, 2, 3, 999, 100, 'A', 'B', 1},
    {"2-Big1-equal", SchemeBig1, true, true, false, 2, 1, 100, 2, 1, 100, 100, 'B', 'A', 1},
    {"2-Big1-smaller", SchemeBig1, true, true, false, 2, 1, 100, 2, 9, 99, 100, 'A', 'B', 1},
    {"2-BigAll-bigger", SchemeBigAll, true, true, false, 2, 1, 100, 2, 1, 101, 100, 'B', 'A', 1},
    {"2-BigAll-smaller", SchemeBigAll, true, true, false, 2, 9, 100, 2, 9, 50, 100, 'A', 'B', 1},
    {"2-Old-stale", SchemeOld, true, true, false, 2, 1, 1, 2, 1, 1, 191, 'B', 'A', 0},
    {"2-New-stale", SchemeNew, true, true, false, 2, 1, 1, 2, 1, 1, 191, 'B', 'A', 0},
    {"2-Old-noTimeStamps", SchemeOld, true, false, false, 2, 1, 1, 2, 1, 1, 191, 'A', 'B', 1},
};

class ReplacementTest : public TtTest, public testing::WithParamInterface<ReplacementCase> {};

char Holder(const TtEntry& entry) {
    if ((entry.check & 3) == NoEntry) return '-';
    if (entry.key == 0xAAAA0000) return 'A';
    if (entry.key == 0xBBBB0000) return 'B';
    return '?';
}

TEST_P(ReplacementTest, SecondPositionInTheSameSlot) {
    const ReplacementCase& c = GetParam();
    TableSettings settings = TableOf(c.twoLevels ? 18 : 17, c.twoLevels, c.scheme);  // index bits 17 either way
    settings.timeStamps = c.timeStamps;
    settings.exactDisplacesBound = c.exactDisplacesBounds;
    settings.keepPly = 180;
    AllocateTable(settings);
    const uint32_t slot = 5;
    HashKey a = MakeKey(slot | (1u << 20), 0xAAAA0000);
    HashKey b = MakeKey(slot | (2u << 20), 0xBBBB0000);

    table.NewSearch(10);
    table.Store(a, c.oldFlag, c.oldDepth, 11, e2e4, c.oldCount);
    const TtEntry written = table.EntryAt(slot);
    EXPECT_EQ(table.Events().collisions, 0u);

    table.NewSearch(c.newStartPly);
    table.Store(b, c.newFlag, c.newDepth, 22, e2e4, c.newCount);
    EXPECT_EQ(table.Events().writes, 2u);
    EXPECT_EQ(table.Events().collisions, c.collisions);
    EXPECT_EQ(Holder(table.EntryAt(slot)), c.first);
    if (c.twoLevels) {
        const TtEntry& second = table.EntryAt(slot + (1u << 17));
        EXPECT_EQ(Holder(second), c.second);
        if (c.second == 'A') {
            EXPECT_EQ(memcmp(&second, &written, sizeof written), 0) << "copied whole";
        }
    }
    if (c.first == 'B') {
        EXPECT_EQ(table.EntryAt(slot).stamp, (2u << 8) | (c.newStartPly & 255u));  // the second search
    }
}

INSTANTIATE_TEST_SUITE_P(AllSchemes, ReplacementTest, testing::ValuesIn(replacementCases),
                         [](const testing::TestParamInfo<ReplacementCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

TEST_F(TtTest, SamePositionIsOverwrittenWithoutCollisionUnderEveryScheme) {
    for (uint8_t scheme : {SchemeNew, SchemeOld, SchemeDeep, SchemeBig1, SchemeBigAll}) {
        for (bool twoLevels : {false, true}) {
            AllocateTable(TableOf(twoLevels ? 11 : 10, twoLevels, scheme));
            HashKey a = MakeKey(3 | (1u << 12), 0x12345678);
            table.Store(a, ExactValue, 9, 1, e2e4, 1000);
            table.Store(a, UpperBound, 1, 2, e2e4, 1);
            TtResult result;
            ASSERT_TRUE(table.Probe(a, result));
            EXPECT_EQ(result.value, 2) << int(scheme) << twoLevels;
            EXPECT_EQ(table.Events().collisions, 0u);
            EXPECT_EQ(table.Filled(), 1u);
        }
    }
}

TEST_F(TtTest, TwoLevelNewSendsEveryLaterCollisionToTheSecondLevel) {
    AllocateTable(TableOf(11, true, SchemeNew));
    HashKey a = MakeKey(3 | (1u << 12), 1);
    HashKey b = MakeKey(3 | (2u << 12), 2);
    HashKey c = MakeKey(3 | (3u << 12), 3);
    table.Store(a, ExactValue, 1, 0, e2e4, 1);
    table.Store(b, ExactValue, 1, 0, e2e4, 1);
    table.Store(c, ExactValue, 1, 0, e2e4, 1);
    TtResult result;
    EXPECT_TRUE(table.Probe(a, result));
    EXPECT_FALSE(table.Probe(b, result));
    EXPECT_TRUE(table.Probe(c, result));
    EXPECT_EQ(table.Events().collisions, 2u);
}

// Mate values are held counted from the stored node and read counted from
// the root of the reading search; other values pass unchanged. The table
// keeps the value it is given.
TEST_F(TtTest, MateValuesAreConvertedBothWays) {
    struct MateCase {
        int16_t value;  // as the storing node sees it, counted from its root
        int16_t held;   // in the table
        int16_t read;   // by a node 3 plies below a later root
    };
    const MateCase cases[] = {
        {10000 - 10, 10000 - 5, 10000 - 5 - 3},
        {-(10000 - 10), -(10000 - 5), -(10000 - 5 - 3)},
        {9900, 9905, 9902},
        {-9900, -9905, -9902},
        {9899, 9899, 9899},
        {-9899, -9899, -9899},
        {0, 0, 0},
    };
    AllocateTable(TableOf(12, false));
    HashKey key = MakeKey(77, 88);
    for (const MateCase& c : cases) {
        // The storing node is 5 plies below its root.
        table.Store(key, ExactValue, 2, ValueToTable(c.value, 5), e2e4, 1);
        EXPECT_EQ(static_cast<int>(table.EntryAt(77).data & 32767) - 16000, c.held) << c.value;
        TtResult result;
        ASSERT_TRUE(table.Probe(key, result));
        EXPECT_EQ(result.value, c.held) << c.value;
        EXPECT_EQ(ValueFromTable(result.value, 3), c.read) << c.value;
    }
}

TEST_F(TtTest, AgingClearsEntriesOlderThanKeepPlyInBothLevels) {
    TableSettings settings = TableOf(11, true, SchemeNew);
    settings.timeStamps = false;
    settings.keepPly = 180;
    AllocateTable(settings);
    HashKey a = MakeKey(1 | (1u << 12), 1);
    HashKey b = MakeKey(1 | (2u << 12), 2);  // goes to the second level
    HashKey c = MakeKey(2, 3);
    table.NewSearch(10);
    table.Store(a, ExactValue, 1, 0, e2e4, 1);
    table.Store(b, ExactValue, 1, 0, e2e4, 1);
    table.NewSearch(11);
    table.Store(c, ExactValue, 1, 0, e2e4, 1);

    table.Age(190);
    EXPECT_EQ(table.Filled(), 3u);
    table.Age(191);
    EXPECT_EQ(table.Filled(), 1u);
    EXPECT_EQ(table.EntryAt(1).check, 0u);
    EXPECT_EQ(table.EntryAt(1 + (1u << 10)).check, 0u);
    TtResult result;
    EXPECT_TRUE(table.Probe(c, result));
    table.Age(192);
    EXPECT_EQ(table.Filled(), 0u);
}

// The stamp: the low byte of the search's start ply, then the table's count
// of searches.
TEST_F(TtTest, StampHoldsTheStartPlyAndTheSearchCount) {
    AllocateTable(TableOf(10, false));
    table.NewSearch(255);
    table.Store(MakeKey(4, 4), ExactValue, 1, 0, e2e4, 1);
    EXPECT_EQ(table.EntryAt(4).stamp, (1u << 8) | 255u);
    table.NewSearch(3);
    table.NewSearch(7);
    table.Store(MakeKey(5, 5), ExactValue, 1, 0, e2e4, 1);
    EXPECT_EQ(table.EntryAt(5).stamp, (3u << 8) | 7u);
}

}  // namespace
