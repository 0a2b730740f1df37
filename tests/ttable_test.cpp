#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "base/searchstate.h"
#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"
#include "support/engine_setup.h"
#include "support/table_fixture.h"
#include "table/ttable.h"

namespace {

constexpr HashKey MakeKey(uint32_t low, uint32_t high) { return HashKey{low, high}; }

const Move e2e4{53, 85, Empty, Empty, DoubleStep};

// The table is allocated by each test with the size it needs.
class TtTest : public TableTest {
protected:
    static void UseTable(uint8_t bits, bool twoLevels) {
        twoLevelTable = twoLevels;
        TtAllocate(bits, twoLevels);
    }
};

TEST_F(TtTest, MovePackingTablesMapSquaresFlagsAndPromotions) {
    InitMovePacking();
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
}

TEST_F(TtTest, StoredE2E4HasTheSpecifiedDataWord) {
    UseTable(17, false);
    HashKey key = positionKey[0];
    TtStore(key, ExactValue, 3, 25, e2e4, 7);
    const TtEntry& entry = ttTable[key.low & 0x1FFFF];
    EXPECT_EQ(entry.data, (33u << 26) | (35u << 20) | (0u << 18) | (1u << 15) | (25u + 16000u));
    EXPECT_EQ(PackMove(e2e4) | (25u + 16000u), entry.data);
    EXPECT_EQ(entry.key, key.high);
    EXPECT_EQ(entry.count, 7u);
    EXPECT_EQ(entry.stamp, 0u);
}

struct PackCase {
    const char* fen;
    Move move;
};

// Captured piece and promotion colour come back from the board and the side
// to move, so each move is unpacked in the position it was made for.
TEST_F(TtTest, PackedMovesUnpackToTheSameMoveInTheirPosition) {
    const PackCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", e2e4},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {114, 146, Empty, 5, Promotion}},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {114, 145, 16, 33, Promotion | Capture}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {101, 116, 2, Empty, EnPassant | Capture}},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", {37, 39, Empty, Empty, CastleShort}},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", {149, 147, Empty, Empty, CastleLong}},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", {49, 33, Empty, 16, Promotion}},
        {"4k3/8/8/8/3q4/8/8/3RK3 b - - 0 1", {84, 36, 17, Empty, Capture}},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {37, 38, Empty, Empty, 0}},
    };
    for (const PackCase& c : cases) {
        SetUpFen(c.fen);
        Move back = UnpackMove(PackMove(c.move) | 12345u);
        EXPECT_TRUE(SameMove(back, c.move)) << c.fen << " move " << c.move.from << "-" << c.move.to;
    }
}

TEST_F(TtTest, DefaultTableSplitsKeyIntoIndexAndCheckWordOverTwoLevels) {
    UseTable(49, true);  // the default: 2^17 entries, index bits 16
    EXPECT_EQ(TtEntryCount(), 131072u);
    EXPECT_EQ(TtIndexBits(), 16u);
    keepMethod = SchemeNew;

    const uint32_t slot = 0x1234;
    HashKey first = MakeKey((1u << 16) + slot, 0xCAFEBABE);
    TtStore(first, LowerBound, 5, 10, e2e4, 1);
    EXPECT_EQ(ttTable[slot].check, (1u << 16) | (5u << 2) | 3u);
    EXPECT_EQ(ttTable[slot].key, 0xCAFEBABEu);

    HashKey second = MakeKey((2u << 16) + slot, 0xCAFEBABE);
    TtStore(second, UpperBound, 2, 20, e2e4, 1);
    EXPECT_EQ(ttTable[slot].check, (1u << 16) | (5u << 2) | 3u);
    EXPECT_EQ(ttTable[slot + (1u << 16)].check, (2u << 16) | (2u << 2) | 2u);

    TtResult result;
    ASSERT_TRUE(TtProbe(second, result));
    EXPECT_EQ(ttReads, 2u);
    EXPECT_EQ(ttHits, 1u);
    EXPECT_EQ(result.value, 20);
    EXPECT_EQ(result.flag, UpperBound);
    EXPECT_EQ(result.depth, 2);
}

TEST_F(TtTest, OneLevelSevenBitTableStoresKeyBitsAboveBitSeven) {
    UseTable(7, false);
    EXPECT_EQ(TtEntryCount(), 128u);
    EXPECT_EQ(TtIndexBits(), 7u);
    HashKey key = MakeKey(0xABCDEF12, 0x01020304);
    TtStore(key, ExactValue, 40, -3, e2e4, 99);  // depth is clamped to 31 when stored
    EXPECT_EQ(ttTable[0x12].check, 0xABCDEF00u | (31u << 2) | 1u);

    TtResult result;
    ASSERT_TRUE(TtProbe(key, result));
    EXPECT_EQ(result.depth, 31);
    EXPECT_EQ(result.flag, ExactValue);
    EXPECT_EQ(result.value, -3);
    EXPECT_EQ(result.count, 99u);
    EXPECT_TRUE(SameMove(result.move, e2e4));
}

// The table keeps the width and the levels it was allocated with: changing
// the settings afterwards moves no slot. Two positions that share a first
// slot are both kept with two levels; with one level (scheme New) the newer
// one wins.
TEST_F(TtTest, TableKeepsItsIndexWidthAndLevelsWhenTheSettingsChange) {
    struct WidthCase {
        uint8_t sizeBits;
        bool twoLevels;
        uint32_t indexBits;
        uint64_t entries;
    };
    const WidthCase cases[] = {{49, true, 16, 131072}, {49, false, 17, 131072}, {12, true, 11, 4096}, {40, false, 8, 256}};
    for (const WidthCase& c : cases) {
        TtAllocate(c.sizeBits, c.twoLevels);
        nrTtBits = MinTtBits;
        twoLevelTable = !c.twoLevels;
        keepMethod = SchemeNew;
        EXPECT_EQ(TtIndexBits(), c.indexBits) << int(c.sizeBits);
        EXPECT_EQ(TtEntryCount(), c.entries) << int(c.sizeBits);
        const uint32_t topSlot = (1u << c.indexBits) - 1;
        const HashKey older = MakeKey(topSlot | (1u << 30), 0x11);
        const HashKey newer = MakeKey(topSlot | (2u << 30), 0x22);
        TtStore(older, ExactValue, 3, 41, e2e4, 1);
        TtStore(newer, ExactValue, 3, 42, e2e4, 1);
        TtResult result;
        ASSERT_TRUE(TtProbe(newer, result)) << int(c.sizeBits);
        EXPECT_EQ(result.value, 42);
        EXPECT_EQ(TtProbe(older, result), c.twoLevels) << int(c.sizeBits);
        EXPECT_EQ(TtCountFilled(), c.twoLevels ? 2u : 1u) << int(c.sizeBits);
    }
}

TEST_F(TtTest, BitCountIsTakenModulo32) {
    UseTable(static_cast<uint8_t>(300), false);  // stored as 44, used as 12
    EXPECT_EQ(TtEntryCount(), 4096u);
    EXPECT_EQ(TtIndexBits(), 12u);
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
        UseTable(c.bits, c.twoLevels);
        keepMethod = SchemeNew;
        ASSERT_EQ(TtEntryCount(), c.entries);
        uint32_t slots = c.twoLevels ? c.entries / 2 : c.entries;
        for (uint32_t i = 0; i < slots; i++) {
            TtStore(MakeKey(i, 1), ExactValue, 1, 0, e2e4, 1);
            if (c.twoLevels) TtStore(MakeKey(i + slots, 2), ExactValue, 1, 0, e2e4, 1);
        }
        EXPECT_EQ(TtCountFilled(), c.entries) << int(c.bits);
        EXPECT_DOUBLE_EQ(TtFillPercent(), 100.0);
    }
}

TEST_F(TtTest, FillCountAndPercentCountNonEmptyEntries) {
    UseTable(9, true);  // 512 entries
    for (uint32_t i = 0; i < 64; i++) TtStore(MakeKey(i * 3, 7), ExactValue, 1, 0, e2e4, 1);
    EXPECT_EQ(TtCountFilled(), 64u);
    EXPECT_DOUBLE_EQ(TtFillPercent(), 12.5);
    TtClear();
    EXPECT_EQ(TtCountFilled(), 0u);
    TtResult result;
    EXPECT_FALSE(TtProbe(MakeKey(3, 7), result));
}

// The fill count is kept by the writes; a scan of the table is the truth it
// must match after every kind of write: collisions under every scheme, stale
// entries moved to the second level, entries stored empty, and aging.
TEST_F(TtTest, RunningFillCountMatchesAScanOfTheTable) {
    const auto scan = [] {
        uint32_t filled = 0;
        for (uint64_t i = 0; i < TtEntryCount(); i++) filled += (ttTable[i].check & 3u) != 0;
        return filled;
    };
    for (bool twoLevels : {false, true}) {
        for (uint8_t scheme : {SchemeNew, SchemeOld, SchemeDeep, SchemeBig1, SchemeBigAll}) {
            for (int stamps : {0, 1}) {
                UseTable(8, twoLevels);
                keepMethod = scheme;
                timeStamp = stamps;
                keepPly = 3;
                uint32_t seed = 12345u + scheme;
                for (int i = 0; i < 3000; i++) {
                    seed = seed * 1103515245u + 12345u;
                    startPly = static_cast<uint16_t>(i / 300);
                    const HashKey key = MakeKey(seed >> 8, seed & 0xF);
                    TtStore(key, static_cast<uint8_t>(seed & 3), static_cast<int>((seed >> 4) & 7), 0, e2e4,
                            (seed >> 12) & 63);
                    if (i % 500 == 499 && !stamps) TtAge(startPly);
                    ASSERT_EQ(TtCountFilled(), scan()) << int(scheme) << twoLevels << stamps << " at " << i;
                }
                EXPECT_GT(TtCountFilled(), 0u);
            }
        }
    }
    UseTable(8, true);
    EXPECT_EQ(TtCountFilled(), 0u);  // a new table starts empty
}

TEST_F(TtTest, ProbeCountsReadsPerSlotAndStopsAtAnEmptyFirstSlot) {
    UseTable(18, true);
    keepMethod = SchemeNew;
    HashKey a = MakeKey(5 | (1u << 20), 0xAAAA0000);
    HashKey b = MakeKey(5 | (2u << 20), 0xBBBB0000);
    HashKey c = MakeKey(5 | (3u << 20), 0xCCCC0000);
    TtResult result;

    EXPECT_FALSE(TtProbe(a, result));  // empty table: one read
    EXPECT_EQ(ttReads, 1u);

    TtStore(a, ExactValue, 1, 0, e2e4, 1);
    TtStore(b, ExactValue, 1, 0, e2e4, 1);  // collision: to the second level
    EXPECT_FALSE(TtProbe(c, result));       // both levels examined
    EXPECT_EQ(ttReads, 3u);
    EXPECT_EQ(ttHits, 0u);

    ttTable[5].check = 0;  // the first level empties: the second is not looked at
    EXPECT_FALSE(TtProbe(b, result));
    EXPECT_EQ(ttReads, 4u);
    EXPECT_EQ(ttHits, 0u);

    // A different high word is another position even with equal low words.
    UseTable(17, false);
    TtStore(a, ExactValue, 1, 0, e2e4, 1);
    EXPECT_FALSE(TtProbe(MakeKey(a.low, 0xAAAA0001), result));
    EXPECT_TRUE(TtProbe(a, result));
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
    UseTable(c.twoLevels ? 18 : 17, c.twoLevels);  // index bits 17 either way
    keepMethod = c.scheme;
    timeStamp = c.timeStamps;
    useFlag = c.exactDisplacesBounds;
    keepPly = 180;
    const uint32_t slot = 5;
    HashKey a = MakeKey(slot | (1u << 20), 0xAAAA0000);
    HashKey b = MakeKey(slot | (2u << 20), 0xBBBB0000);

    startPly = 10;
    TtStore(a, c.oldFlag, c.oldDepth, 11, e2e4, c.oldCount);
    const TtEntry written = ttTable[slot];
    EXPECT_EQ(ttCollisions, 0u);

    startPly = c.newStartPly;
    TtStore(b, c.newFlag, c.newDepth, 22, e2e4, c.newCount);
    EXPECT_EQ(ttWrites, 2u);
    EXPECT_EQ(ttCollisions, c.collisions);
    EXPECT_EQ(Holder(ttTable[slot]), c.first);
    if (c.twoLevels) {
        const TtEntry& second = ttTable[slot + (1u << 17)];
        EXPECT_EQ(Holder(second), c.second);
        if (c.second == 'A') {
            EXPECT_EQ(memcmp(&second, &written, sizeof written), 0) << "copied whole";
        }
    }
    if (c.first == 'B') {
        EXPECT_EQ(ttTable[slot].stamp, c.newStartPly & 255u);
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
            UseTable(twoLevels ? 11 : 10, twoLevels);
            keepMethod = scheme;
            ResetSearchCounters();
            HashKey a = MakeKey(3 | (1u << 12), 0x12345678);
            TtStore(a, ExactValue, 9, 1, e2e4, 1000);
            TtStore(a, UpperBound, 1, 2, e2e4, 1);
            TtResult result;
            ASSERT_TRUE(TtProbe(a, result));
            EXPECT_EQ(result.value, 2) << int(scheme) << twoLevels;
            EXPECT_EQ(ttCollisions, 0u);
            EXPECT_EQ(TtCountFilled(), 1u);
        }
    }
}

TEST_F(TtTest, TwoLevelNewSendsEveryLaterCollisionToTheSecondLevel) {
    UseTable(11, true);
    keepMethod = SchemeNew;
    HashKey a = MakeKey(3 | (1u << 12), 1);
    HashKey b = MakeKey(3 | (2u << 12), 2);
    HashKey c = MakeKey(3 | (3u << 12), 3);
    TtStore(a, ExactValue, 1, 0, e2e4, 1);
    TtStore(b, ExactValue, 1, 0, e2e4, 1);
    TtStore(c, ExactValue, 1, 0, e2e4, 1);
    TtResult result;
    EXPECT_TRUE(TtProbe(a, result));
    EXPECT_FALSE(TtProbe(b, result));
    EXPECT_TRUE(TtProbe(c, result));
    EXPECT_EQ(ttCollisions, 2u);
}

// Mate values are held counted from the stored node and read counted from
// the root of the reading search; other values pass unchanged.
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
    UseTable(12, false);
    HashKey key = MakeKey(77, 88);
    for (const MateCase& c : cases) {
        startPly = 20;
        mutablePosition.ply = 25;  // 5 plies below the storing root
        TtStore(key, ExactValue, 2, c.value, e2e4, 1);
        EXPECT_EQ(static_cast<int>(ttTable[77].data & 32767) - 16000, c.held) << c.value;
        startPly = 40;
        mutablePosition.ply = 43;
        TtResult result;
        ASSERT_TRUE(TtProbe(key, result));
        EXPECT_EQ(result.value, c.read) << c.value;
    }
    mutablePosition.ply = 0;
}

TEST_F(TtTest, AgingClearsEntriesOlderThanKeepPlyInBothLevels) {
    UseTable(11, true);
    keepMethod = SchemeNew;
    timeStamp = 0;
    keepPly = 180;
    HashKey a = MakeKey(1 | (1u << 12), 1);
    HashKey b = MakeKey(1 | (2u << 12), 2);  // goes to the second level
    HashKey c = MakeKey(2, 3);
    startPly = 10;
    TtStore(a, ExactValue, 1, 0, e2e4, 1);
    TtStore(b, ExactValue, 1, 0, e2e4, 1);
    startPly = 11;
    TtStore(c, ExactValue, 1, 0, e2e4, 1);

    TtAge(190);
    EXPECT_EQ(TtCountFilled(), 3u);
    TtAge(191);
    EXPECT_EQ(TtCountFilled(), 1u);
    EXPECT_EQ(ttTable[1].check, 0u);
    EXPECT_EQ(ttTable[1 + (1u << 10)].check, 0u);
    TtResult result;
    EXPECT_TRUE(TtProbe(c, result));
    TtAge(192);
    EXPECT_EQ(TtCountFilled(), 0u);
}

TEST_F(TtTest, StampKeepsOnlyTheLowByteOfStartPly) {
    UseTable(10, false);
    startPly = 255;
    TtStore(MakeKey(4, 4), ExactValue, 1, 0, e2e4, 1);
    EXPECT_EQ(ttTable[4].stamp, 255u);
}

struct MoveCheckCase {
    const char* name;
    const char* fen;
    Move move;
    bool fits;
};

void PrintTo(const MoveCheckCase& c, std::ostream* os) { *os << c.name; }

const char* const initialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const MoveCheckCase moveCheckCases[] = {
    {"ownPawnPush", initialFen, e2e4, true},
    {"fromEmptySquare", initialFen, {69, 85, Empty, Empty, 0}, false},
    {"fromOpponentPiece", initialFen, {133, 117, Empty, Empty, 0}, false},
    {"quietOntoOwnPiece", initialFen, {39, 53, Empty, Empty, 0}, false},
    {"captureOfOwnPiece", initialFen, {39, 53, 3, Empty, Capture}, false},
    {"captureOfOpponent", "4k3/8/8/8/3q4/8/8/3RK3 w - - 0 1", {36, 84, 32, Empty, Capture}, true},
    {"enPassantOntoEmpty", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {101, 116, 2, Empty, EnPassant | Capture}, true},
    // A move that the three board tests let through but MakeMove could not
    // take back exactly: it must be refused as well.
    {"captureOfNothing", initialFen, {53, 69, Empty, Empty, Capture}, false},
    {"enPassantWithoutVictim", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", {101, 116, 2, Empty, EnPassant | Capture}, false},
    {"captureOfKing", "4k3/4p3/8/8/8/8/8/4R1K1 w - - 0 1", {37, 149, 64, Empty, Capture}, false},
    {"promotionOfRook", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {33, 145, Empty, 33, Promotion}, false},
    {"castlingWithoutRight", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", {37, 39, Empty, Empty, CastleShort}, false},
    {"castlingByRook", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", {40, 38, Empty, Empty, CastleShort}, false},
    {"castlingWithRight", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", {37, 39, Empty, Empty, CastleShort}, true},
};

class MoveCheckTest : public TtTest, public testing::WithParamInterface<MoveCheckCase> {};

TEST_P(MoveCheckTest, AcceptsOnlyMovesThatFitTheBoard) {
    const MoveCheckCase& c = GetParam();
    SetUpFen(c.fen);
    std::string expected = c.fits ? "" : "Illegal move " + std::string(FormatMoveText(c.move).text) + "\n";
    testing::internal::CaptureStdout();
    bool fits = TtMoveFitsBoard(c.move);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fits, c.fits);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(illegalTtMoves, c.fits ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveCheckTest, testing::ValuesIn(moveCheckCases),
                         [](const testing::TestParamInfo<MoveCheckCase>& info) { return info.param.name; });

// The realistic way a move fails: an entry written for one position found
// under the same key in another.
TEST_F(TtTest, MoveFromAnotherPositionWithTheSameKeyIsReported) {
    UseTable(12, false);
    TtStore(MakeKey(9, 9), ExactValue, 4, 0, {39, 70, Empty, Empty, 0}, 1);  // g1-f3 where it was legal
    SetUpFen("4k3/8/8/8/8/5P2/8/4K1N1 w - - 0 1");                          // f3 holds an own pawn
    TtResult result;
    ASSERT_TRUE(TtProbe(MakeKey(9, 9), result));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(TtMoveFitsBoard(result.move));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move  g1-f3 \n");
    EXPECT_EQ(illegalTtMoves, 1u);
}

}  // namespace
