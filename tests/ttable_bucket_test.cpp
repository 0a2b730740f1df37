#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"
#include "search/searchstate.h"
#include "support/engine_setup.h"
#include "support/table_fixture.h"
#include "table/ttable.h"

namespace {

const Move e2e4{53, 85, Empty, Empty, DoubleStep};

constexpr uint32_t Bucket = 5;
constexpr int Searches = 10;      // the table's search count when a case stores
constexpr uint16_t Now = 20;      // startPly of the storing search
constexpr uint16_t KeepPly = 5;   // entries written at ply 14 or before are stale

// Position k of a case: all in bucket 5, told apart by the key bits above the
// index and by the high word.
HashKey PositionKey(int k) { return HashKey{Bucket | (static_cast<uint32_t>(k + 1) << 20), 0xA0000000u + k}; }

// 2^bits entries in buckets of `size`, keeping `kept` verification bits.
TableSettings BucketTable(uint8_t bits, uint8_t size, uint8_t scheme, int kept = NoCheckBits) {
    TableSettings settings = TableOf(bits, false, scheme);
    settings.bucket = size;
    settings.verificationBits = kept;
    settings.keepPly = KeepPly;
    return settings;
}

// What a slot of the bucket holds before the store.
struct Occupant {
    bool empty;
    int depth;
    uint32_t count;
    int age;    // in searches
    bool stale; // written keepPly + 1 plies before the storing search
};

Occupant Live(int depth, uint32_t count = 1, int age = 0) { return {false, depth, count, age, false}; }
Occupant Stale(int depth = 1) { return {false, depth, 1, 0, true}; }
Occupant Hole() { return {true, 0, 0, 0, false}; }

class BucketTest : public TableTest {
protected:
    // Position k in slot k of bucket 5, with the stamp and the search count
    // its occupant asks for; the storing search is the table's Searches-th
    // and starts at Now. The counts start from zero afterwards.
    uint64_t FillBucket(const std::vector<Occupant>& occupants) {
        for (int s = 0; s < Searches; s++) table.NewSearch(Now);
        // Filled in slot order, as every store into a bucket with holes takes
        // the first; the stamp is rewritten with the occupant's ply and age.
        const uint64_t first = uint64_t{Bucket} << BucketShift(static_cast<int>(occupants.size()));
        for (size_t k = 0; k < occupants.size(); k++) {
            const Occupant& o = occupants[k];
            table.Store(PositionKey(static_cast<int>(k)), LowerBound, o.depth, 0, e2e4, o.count);
            TtEntry& slot = table.EntryAt(first + k);
            EXPECT_EQ(slot.key, PositionKey(static_cast<int>(k)).high) << "slot " << k;
            const uint32_t writtenAt = o.stale ? Now - KeepPly - 1 : Now;
            slot.stamp = writtenAt | (static_cast<uint32_t>(Searches - o.age) << 8);
        }
        for (size_t k = 0; k < occupants.size(); k++) {
            if (occupants[k].empty) table.EntryAt(first + k).check = 0;
        }
        table.ResetEvents();
        return first;
    }
};

struct BucketCase {
    const char* name;
    uint8_t scheme;
    std::vector<Occupant> occupants;  // one per slot: the bucket size
    int incomingDepth;
    uint32_t incomingCount;
    int same;        // the slot whose position is stored again, or -1 for a new position
    int slot;        // the slot the store writes
    char kind;       // 's' same, 'e' empty, 't' stale, 'r' replaced by the scheme
};

void PrintTo(const BucketCase& c, std::ostream* os) { *os << c.name; }

const BucketCase bucketCases[] = {
    // The order before any scheme: same position, empty, stale.
    {"SameAfterAHole", SchemeShallowest, {Hole(), Live(3), Live(5), Live(1)}, 9, 1, 3, 3, 's'},
    {"SameOverDeeper", SchemeShallowest, {Live(1), Live(9)}, 2, 1, 1, 1, 's'},
    {"SameBeforeStale", SchemeAgedDepth, {Stale(), Live(2), Live(3), Live(4), Live(5), Live(6), Live(7), Live(8)}, 1,
     1, 7, 7, 's'},
    {"HoleAfterStale", SchemeSmallest, {Stale(), Live(2), Hole(), Live(4)}, 1, 1, -1, 2, 'e'},
    {"FirstOfTwoHoles", SchemeAlwaysDepth, {Live(2), Hole(), Hole(), Live(4)}, 1, 1, -1, 1, 'e'},
    {"FirstStale", SchemeShallowest, {Live(1), Stale(9), Stale(1), Live(4)}, 1, 1, -1, 1, 't'},
    {"StaleInEight", SchemeSmallest,
     {Live(1), Live(1), Live(1), Live(1), Live(1), Live(1), Live(1), Stale(20)}, 1, 1, -1, 7, 't'},
    // Shallowest: the least depth, the first of equals, even over a deeper incoming entry.
    {"ShallowestLeast", SchemeShallowest, {Live(6), Live(3), Live(5), Live(4)}, 1, 1, -1, 1, 'r'},
    {"ShallowestTie", SchemeShallowest, {Live(6), Live(2), Live(5), Live(2)}, 9, 1, -1, 1, 'r'},
    {"ShallowestTwo", SchemeShallowest, {Live(4), Live(3)}, 1, 1, -1, 1, 'r'},
    {"ShallowestEight", SchemeShallowest,
     {Live(5), Live(5), Live(4), Live(5), Live(5), Live(2), Live(5), Live(3)}, 9, 1, -1, 5, 'r'},
    // Smallest: the least subtree count; depth does not matter.
    {"SmallestLeast", SchemeSmallest, {Live(1, 50), Live(9, 7), Live(1, 8), Live(1, 900)}, 1, 1, -1, 1, 'r'},
    {"SmallestTie", SchemeSmallest, {Live(1, 9), Live(1, 7), Live(1, 7), Live(1, 8)}, 1, 100, -1, 1, 'r'},
    {"SmallestTwo", SchemeSmallest, {Live(9, 3), Live(1, 4)}, 1, 1, -1, 0, 'r'},
    // Age-weighted depth, k = 2: depth minus twice the searches since the write.
    {"AgedOldDeepGoes", SchemeAgedDepth, {Live(6, 1, 3), Live(3), Live(5), Live(4, 1, 1)}, 1, 1, -1, 0, 'r'},
    {"AgedFreshShallowGoes", SchemeAgedDepth, {Live(6, 1, 1), Live(3), Live(5), Live(4, 1, 1)}, 1, 1, -1, 3, 'r'},
    {"AgedTie", SchemeAgedDepth, {Live(5, 1, 1), Live(3), Live(7, 1, 2), Live(9)}, 1, 1, -1, 0, 'r'},
    {"AgedTwo", SchemeAgedDepth, {Live(2), Live(8, 1, 4)}, 1, 1, -1, 1, 'r'},
    // Always-replace plus depth: the last slot takes what the others refuse.
    {"AlwaysDeeperTakesShallowest", SchemeAlwaysDepth, {Live(6), Live(3), Live(5), Live(1)}, 3, 1, -1, 1, 'r'},
    {"AlwaysShallowerToLast", SchemeAlwaysDepth, {Live(6), Live(3), Live(5), Live(9)}, 2, 1, -1, 3, 'r'},
    {"AlwaysTie", SchemeAlwaysDepth, {Live(4), Live(4), Live(4), Live(9)}, 4, 1, -1, 0, 'r'},
    {"AlwaysTwoDeeper", SchemeAlwaysDepth, {Live(3), Live(0)}, 3, 1, -1, 0, 'r'},
    {"AlwaysTwoShallower", SchemeAlwaysDepth, {Live(3), Live(9)}, 2, 1, -1, 1, 'r'},
    {"AlwaysEight", SchemeAlwaysDepth,
     {Live(5), Live(5), Live(4), Live(5), Live(5), Live(2), Live(5), Live(0)}, 1, 1, -1, 7, 'r'},
};

class BucketReplacementTest : public BucketTest, public testing::WithParamInterface<BucketCase> {};

TEST_P(BucketReplacementTest, StoreTakesTheExpectedSlot) {
    const BucketCase& c = GetParam();
    const uint8_t size = static_cast<uint8_t>(c.occupants.size());
    ASSERT_TRUE(size == 2 || size == 4 || size == 8) << "a bucket holds 2, 4 or 8 entries";
    AllocateTable(BucketTable(10, size, c.scheme));
    const uint64_t first = FillBucket(c.occupants);
    const int incoming = c.same >= 0 ? c.same : 99;
    table.Store(PositionKey(incoming), ExactValue, c.incomingDepth, 7, e2e4, c.incomingCount);
    for (int k = 0; k < size; k++) {
        const TtEntry& slot = table.EntryAt(first + k);
        if (k == c.slot) {
            EXPECT_EQ(slot.key, PositionKey(incoming).high) << "slot " << k;
            EXPECT_EQ(slot.check & 3u, ExactValue);
        } else if (c.occupants[k].empty) {
            EXPECT_EQ(slot.check, 0u) << "slot " << k;
        } else {
            EXPECT_EQ(slot.key, PositionKey(k).high) << "slot " << k << " kept";
        }
    }
    const TableEvents& n = table.Events();
    EXPECT_EQ(n.storeSame, c.kind == 's' ? 1u : 0u);
    EXPECT_EQ(n.storeEmpty, c.kind == 'e' ? 1u : 0u);
    EXPECT_EQ(n.storeStale, c.kind == 't' ? 1u : 0u);
    EXPECT_EQ(n.storeReplaced, c.kind == 'r' ? 1u : 0u);
    EXPECT_EQ(n.collisions, c.kind == 'r' ? 1u : 0u);
    EXPECT_EQ(n.storeMoved + n.storeDropped, 0u);

    // Whatever slot it took, the probe finds it.
    TtResult result;
    ASSERT_TRUE(table.Probe(PositionKey(incoming), result));
    EXPECT_EQ(result.value, 7);
    EXPECT_EQ(result.depth, c.incomingDepth);
}

INSTANTIATE_TEST_SUITE_P(Policies, BucketReplacementTest, testing::ValuesIn(bucketCases),
                         [](const testing::TestParamInfo<BucketCase>& info) { return info.param.name; });

// The weight k of the age: 0 makes the policy plain depth, a large one makes
// the oldest entry go whatever its depth. The worths are 8 - 3k, 2, 5 - k and
// 9 - k; at k = 2 the first two tie and the first goes.
TEST_F(BucketTest, AgeWeightDecidesBetweenDepthAndAge) {
    struct WeightCase {
        uint16_t weight;
        int slot;
    };
    for (const WeightCase& c : {WeightCase{0, 1}, WeightCase{1, 1}, WeightCase{2, 0}, WeightCase{9, 0}}) {
        TableSettings settings = BucketTable(10, 4, SchemeAgedDepth);
        settings.ageWeight = c.weight;
        AllocateTable(settings);
        const uint64_t first = FillBucket({Live(8, 1, 3), Live(2), Live(5, 1, 1), Live(9, 1, 1)});
        table.Store(PositionKey(50), ExactValue, 1, 0, e2e4, 1);
        EXPECT_EQ(table.EntryAt(first + c.slot).key, PositionKey(50).high) << "k = " << c.weight;
    }
}

// Equal -ttBits, equal bytes: the bucket count shrinks as the size grows.
TEST_F(BucketTest, EveryEntryOfEveryBucketIsReachable) {
    for (uint8_t size : {2, 4, 8}) {
        AllocateTable(BucketTable(10, size, SchemeShallowest));
        ASSERT_EQ(table.EntryCount(), 1024u);
        const uint32_t buckets = 1024u >> BucketShift(size);
        for (uint32_t b = 0; b < buckets; b++) {
            for (uint32_t k = 0; k < size; k++) table.Store(HashKey{b | (k << 12), 3}, ExactValue, 1, 0, e2e4, 1);
        }
        EXPECT_EQ(table.Filled(), 1024u) << int(size);
        EXPECT_EQ(table.Events().storeReplaced, 0u);
        for (uint32_t b = 0; b < buckets; b++) {
            for (uint32_t k = 0; k < size; k++) {
                TtResult result;
                EXPECT_TRUE(table.Probe(HashKey{b | (k << 12), 3}, result)) << int(size) << " " << b << " " << k;
            }
        }
        table.ResetEvents();
        TtResult result;
        EXPECT_FALSE(table.Probe(HashKey{7 | (99u << 12), 3}, result));
        EXPECT_EQ(table.Events().reads, size) << "a miss reads the whole bucket";
    }
}

// The entries start on a cache-line boundary, so that a bucket's place in
// the lines is the same in every run.
TEST_F(BucketTest, TableStartsOnACacheLine) {
    for (uint8_t size : {1, 2, 4, 8}) {
        AllocateTable(BucketTable(12, size, size == 1 ? SchemeNew : SchemeSmallest));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&table.EntryAt(0)) % 64, 0u);
    }
}

class CheckBitsTest : public BucketTest {};

// The verification bits run from the low word's bits above the index up to
// the high word's top. Two keys of the same slot that differ only in bit
// `differs` of that order meet as a hit when fewer bits are kept.
TEST_F(CheckBitsTest, KeptBitsDecideBetweenMissAndFalseHit) {
    struct BitsCase {
        uint8_t kept;     // NoCheckBits: all, without the shadow key
        int differs;      // verification bit that differs, 0 = the low word's bit 10
        bool hit;
        bool falseHit;
    };
    const BitsCase cases[] = {
        {NoCheckBits, 0, false, false}, {NoCheckBits, 53, false, false}, {64, 0, false, false},
        {64, 53, false, false},         {54, 53, false, false},          {53, 53, true, true},
        {22, 21, false, false},         {21, 21, true, true},            {22, 22, true, true},  
        {23, 22, false, false},         {5, 4, false, false},            {0, 0, true, true},
        {0, 40, true, true},
    };
    for (const BitsCase& c : cases) {
        AllocateTable(BucketTable(10, 1, SchemeNew, c.kept));  // one level, 10 index bits: 22 + 32 verification bits
        const HashKey stored{0x155u | (1u << 31), 0x0F0F0F0Fu};
        HashKey other = stored;
        if (c.differs < 22) {
            other.low ^= 1u << (10 + c.differs);
        } else {
            other.high ^= 1u << (c.differs - 22);
        }
        table.Store(stored, ExactValue, 3, 1, e2e4, 1);
        TtResult result;
        EXPECT_EQ(table.Probe(other, result), c.hit) << int(c.kept) << " " << c.differs;
        EXPECT_EQ(table.Events().falseHits, c.falseHit ? 1u : 0u) << int(c.kept) << " " << c.differs;
        EXPECT_TRUE(table.Probe(stored, result));
        EXPECT_EQ(table.Events().falseHits, c.falseHit ? 1u : 0u) << "a true hit is no false one";
    }
}

// The shadow key travels with its entry when a two-level store moves the
// first-level entry down, and each entry of a bucket keeps its own. One
// verification bit is kept: a and b differ in it, c agrees with a.
TEST_F(CheckBitsTest, ShadowKeyFollowsItsEntry) {
    for (uint8_t size : {1, 4}) {
        uint32_t verified = 0;  // the first verification bit
        if (size == 1) {
            TableSettings settings = TableOf(11, true, SchemeDeep);
            settings.verificationBits = 1;
            AllocateTable(settings);
            verified = 10;
        } else {
            AllocateTable(BucketTable(11, size, SchemeShallowest, 1));
            verified = 9;
        }
        const HashKey a{3 | (1u << 20), 1};
        const HashKey b{3 | (1u << verified), 2};
        const HashKey c{3 | (2u << 20), 7};
        table.Store(a, ExactValue, 2, 1, e2e4, 1);
        table.Store(b, ExactValue, 5, 1, e2e4, 1);  // deeper: with two levels a goes down
        table.ResetEvents();
        TtResult result;
        ASSERT_TRUE(table.Probe(c, result)) << int(size);
        EXPECT_EQ(result.depth, 2);
        EXPECT_EQ(table.Events().falseHits, 1u) << int(size);
        ASSERT_TRUE(table.Probe(a, result));
        ASSERT_TRUE(table.Probe(b, result));
        EXPECT_EQ(result.depth, 5);
        EXPECT_EQ(table.Events().falseHits, 1u) << int(size) << ": a and b are true hits";
    }
}

}  // namespace
