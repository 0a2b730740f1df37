#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "frontend/options.h"
#include "search/alphabeta.h"
#include "search/searchstate.h"
#include "search/standpat.h"
#include "search_helpers.h"
#include "support/engine_runner.h"
#include "support/engine_setup.h"
#include "table/ttable.h"

namespace {

const Move e2e4{53, 85, Empty, Empty, DoubleStep};

struct Organisation {
    const char* name;
    uint8_t bucket;  // 1: one or two levels
    bool twoLevels;
    uint8_t scheme;
};

const Organisation organisations[] = {
    {"1-New", 1, false, SchemeNew},
    {"1-Old", 1, false, SchemeOld},
    {"1-Deep", 1, false, SchemeDeep},
    {"1-BigAll", 1, false, SchemeBigAll},
    {"1-AgedDepth", 1, false, SchemeAgedDepth},
    {"2-New", 1, true, SchemeNew},
    {"2-Deep", 1, true, SchemeDeep},
    {"2-Big1", 1, true, SchemeBig1},
    {"2-AgedDepth", 1, true, SchemeAgedDepth},
    {"b2-AlwaysDepth", 2, false, SchemeAlwaysDepth},
    {"b4-Shallowest", 4, false, SchemeShallowest},
    {"b4-AgedDepth", 4, false, SchemeAgedDepth},
    {"b8-Smallest", 8, false, SchemeSmallest},
};

// 2^bits entries, as the option parser allocates them.
void UseOrganisation(const Organisation& o, uint8_t bits, uint16_t keptPlies) {
    settings.nrTtBits = bits;
    settings.twoLevelTable = o.twoLevels;
    settings.bucketSize = o.bucket;
    settings.keepMethod = o.scheme;
    settings.keepPly = keptPlies;
    ASSERT_TRUE(transpositionTable.Allocate(ChosenTableSettings()));
}

uint32_t StoreKinds() {
    const TableEvents& c = transpositionTable.Events();
    return c.storeEmpty + c.storeStale + c.storeReplaced + c.storeSame + c.storeMoved + c.storeDropped;
}

using TableCountsTest = SearchFixture;

// The kind of every store, told from the table as the store finds it and
// from where the entry is afterwards, against the counts: random stores of few positions into a small
// table, with entries going stale as the start ply moves on.
TEST_F(TableCountsTest, EveryStoreIsCountedAsTheKindItMet) {
    for (const Organisation& o : organisations) {
        SCOPED_TRACE(o.name);
        UseOrganisation(o, 10, 2);
        TranspositionTable& table = transpositionTable;
        const uint32_t bits = table.IndexBits();
        std::map<std::string, uint32_t> expected;
        uint32_t seed = 2024;
        for (int i = 0; i < 4000; i++) {
            seed = seed * 1103515245u + 12345u;
            const uint16_t startPly = static_cast<uint16_t>(i / 400);
            if (i % 400 == 0) table.NewSearch(startPly);
            // 3000 positions over 1024 entries: every kind occurs.
            const uint32_t position = (seed >> 8) % 3000;
            const HashKey key{position * 0x9E3779B1u, position};
            const uint32_t span = o.bucket;
            const uint64_t first = uint64_t{key.low & ((1u << bits) - 1)} << BucketShift(o.bucket);
            const auto holds = [&](const TtEntry& e) {
                return (e.check & 3u) != 0 && e.key == key.high && (e.check >> bits) == (key.low >> bits);
            };
            const auto stale = [&](const TtEntry& e) { return (e.stamp & 255u) + 2 < startPly; };
            // One or two levels: the first-level slot; a bucket: all its entries.
            bool anyHolds = false, anyEmpty = false, anyStale = false;
            for (uint32_t k = 0; k < span; k++) {
                const TtEntry& e = table.EntryAt(first + k);
                anyHolds = anyHolds || holds(e);
                anyEmpty = anyEmpty || (e.check & 3u) == 0;
                anyStale = anyStale || ((e.check & 3u) != 0 && stale(e));
            }
            std::string kind = anyHolds ? "same" : anyEmpty ? "empty" : anyStale ? "stale" : "met";
            const uint8_t flag = static_cast<uint8_t>(1 + (seed & 1) + ((seed >> 1) & 1));
            table.Store(key, flag, static_cast<int>((seed >> 3) & 7), 0, e2e4, (seed >> 12) & 255);
            if (kind == "met") {
                // Where did it go: the slot met (moving that one down with
                // two levels), the second level, or nowhere?
                bool taken = false;
                for (uint32_t k = 0; k < span; k++) taken = taken || holds(table.EntryAt(first + k));
                if (taken) {
                    kind = o.twoLevels ? "moved" : "replaced";
                } else if (o.twoLevels && holds(table.EntryAt(first + (uint64_t{1} << bits)))) {
                    kind = "replaced";
                } else {
                    kind = "dropped";
                }
                expected["collisions"]++;
            }
            expected[kind]++;
        }
        const TableEvents& c = table.Events();
        EXPECT_EQ(c.storeSame, expected["same"]);
        EXPECT_EQ(c.storeEmpty, expected["empty"]);
        EXPECT_EQ(c.storeStale, expected["stale"]);
        EXPECT_EQ(c.storeReplaced, expected["replaced"]);
        EXPECT_EQ(c.storeMoved, expected["moved"]);
        EXPECT_EQ(c.storeDropped, expected["dropped"]);
        EXPECT_EQ(c.collisions, expected["collisions"]);
        EXPECT_EQ(c.writes, 4000u);
        for (const char* kind : {"same", "empty", "stale", "collisions"}) EXPECT_GT(expected[kind], 0u) << kind;
    }
}

// Whole searches: two in a row, the second one ply later with keepPly 0, so
// that the first one's entries are stale. In each, the kinds add up to the
// writes and the collisions to the stores the scheme settled; without
// stored values no node ends or narrows by one, while stored moves are
// still tried.
TEST_F(TableCountsTest, SearchCountsAddUp) {
    const struct {
        const char* fen;
        Move reply;  // played between the two searches
        int depth;
    } positions[] = {
        {"r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 3", {149, 133, Empty, Empty, 0}, 4},
        {"8/5pk1/6p1/2p5/2P2P2/3K4/6PP/8 w - - 0 1", {68, 69, Empty, Empty, 0}, 6},
    };
    testSearch.post = false;
    uint32_t stale = 0, moved = 0, dropped = 0, cuts = 0;
    for (const auto& position : positions) {
        for (const Organisation& o : organisations) {
            for (uint8_t values : {1, 0}) {
                SCOPED_TRACE(std::string(position.fen) + " " + o.name + (values ? "" : " -ttValue 0"));
                SetUpFen(position.fen);
                UseOrganisation(o, 10, 0);
                settings.ttValue = values;
                for (int search = 0; search < 2; search++) {
                    if (search == 1) MakeMove(position.reply);
                    RunSearch(position.depth);
                    const TableCounts& c = searchState.counts.table;
                    const TableEvents& e = transpositionTable.Events();
                    EXPECT_EQ(StoreKinds(), e.writes);
                    EXPECT_EQ(e.collisions, e.storeReplaced + e.storeMoved + e.storeDropped);
                    if (o.bucket > 1 || o.twoLevels) {
                        EXPECT_EQ(e.storeDropped, 0u);
                    }
                    if (!o.twoLevels) {
                        EXPECT_EQ(e.storeMoved, 0u);
                    }
                    EXPECT_LE(c.hitsQuiesce, e.hits);
                    const uint32_t valueUses = c.cuts[ExactValue] + c.cuts[LowerBound] + c.cuts[UpperBound] +
                                               c.windows[LowerBound] + c.windows[UpperBound];
                    if (!values) {
                        EXPECT_EQ(valueUses, 0u);
                        EXPECT_GT(c.moveFirst, 0u);
                    }
                    stale += e.storeStale;
                    moved += e.storeMoved;
                    dropped += e.storeDropped;
                    cuts += valueUses;
                }
            }
        }
    }
    // Every kind occurred somewhere, so the sums above were put to the test.
    EXPECT_GT(stale, 0u);
    EXPECT_GT(moved, 0u);
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(cuts, 0u);
}

// The evaluation's own probe counts as a capture-search hit; the probe of a
// node of the main search does not.
TEST_F(TableCountsTest, HitsAreSplitByProber) {
    SetUpFen("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    UseTable(10, false, SchemeNew);
    searchState.startPly = ply;
    const Move exd5{85, 100, board[100], Empty, Capture};
    transpositionTable.Store(positionKey[ply], LowerBound, 3, 500, exd5, 1);
    searchState.counts = SearchCounts{};
    transpositionTable.ResetEvents();
    StandPat(ProbeYourself);
    EXPECT_EQ(transpositionTable.Events().hits, 1u);
    EXPECT_EQ(searchState.counts.table.hitsQuiesce, 1u);

    // Only this position is stored: the node's own probe is the one more hit.
    PathMove* line = nullptr;
    testing::internal::CaptureStdout();
    AlphaBeta(1, -Infinity, Infinity, &line);
    testing::internal::GetCapturedStdout();
    FreeLine(line);
    EXPECT_EQ(transpositionTable.Events().hits, 2u);
    EXPECT_EQ(searchState.counts.table.hitsQuiesce, 1u);
    EXPECT_EQ(searchState.counts.table.cuts[LowerBound], 0u);
    EXPECT_EQ(searchState.counts.table.windows[LowerBound], 1u);  // alpha raised to 500, beta stays
    EXPECT_EQ(searchState.counts.table.moveFirst, 1u);
    EXPECT_EQ(transpositionTable.Events().storeSame, 1u);
}

// The name=value pairs of a statistics line.
std::map<std::string, long> Pairs(const std::string& line) {
    std::map<std::string, long> pairs;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        EXPECT_NE(equals, std::string::npos) << word;
        pairs[word.substr(0, equals)] = std::stol(word.substr(equals + 1));
    }
    return pairs;
}

// The option adds exactly one line after each table statistics line and
// changes nothing else; its reads and hits are those of the line above.
TEST(TableStatsOption, AddsOneLinePerSearchAndNothingElse) {
    RunOptions run;
    run.files = {{"games/game", "1. e2e4 e7e5 2. g1f3 b8c6 3. f1b5 a7a6\n4. b5a4 g8f6 5. e1g1 f8e7\n"}};
    const std::vector<std::string> test{"-file", "game", "-test", "1", "-color", "white", "-depth", "4", "-ttBits",
                                        "10"};
    struct StatsCase {
        std::vector<std::string> extra;
        std::vector<std::string> names;  // the line's last names
    };
    const StatsCase cases[] = {
        {{}, {"store_dropped", "collisions"}},
        {{"-table", "1", "-scheme", "deep"}, {"store_dropped", "collisions"}},
        {{"-bucket", "4", "-scheme", "agedDepth", "-checkBits", "12"}, {"false_hits", "rejected_moves"}},
    };
    for (const StatsCase& c : cases) {
        std::vector<std::string> plain = test;
        plain.insert(plain.end(), c.extra.begin(), c.extra.end());
        std::vector<std::string> counted = plain;
        counted.insert(counted.end(), {"-tableStats", "1"});
        const RunResult without = RunEngine(plain, "", run);
        const RunResult with = RunEngine(counted, "", run);
        ASSERT_EQ(with.exitStatus, 0);

        std::istringstream lines(with.out);
        std::string line, previous, rest;
        int searches = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("table stats:", 0) != 0) {
                rest += line + "\n";
                previous = line;
                continue;
            }
            searches++;
            unsigned long filled = 0, reads = 0, hits = 0, writes = 0;
            ASSERT_EQ(sscanf(previous.c_str(), "%lu filled (%*f%%), %lu reads, %lu hits (%*f%%) %lu writes", &filled,
                             &reads, &hits, &writes),
                      4)
                << previous;
            std::map<std::string, long> pairs = Pairs(line);
            EXPECT_EQ(pairs["reads"], static_cast<long>(reads));
            EXPECT_EQ(pairs["hits_search"] + pairs["hits_quiesce"], static_cast<long>(hits));
            EXPECT_EQ(pairs["store_empty"] + pairs["store_stale"] + pairs["store_replaced"] + pairs["store_same"] +
                          pairs["store_moved"] + pairs["store_dropped"],
                      static_cast<long>(writes));
            const size_t last = line.rfind(' ');
            const size_t beforeLast = line.rfind(' ', last - 1);
            EXPECT_EQ(line.substr(beforeLast + 1, line.find('=', beforeLast) - beforeLast - 1), c.names[0]);
            EXPECT_EQ(line.substr(last + 1, line.find('=', last) - last - 1), c.names[1]);
        }
        EXPECT_EQ(searches, 5) << c.extra.size();
        EXPECT_EQ(MaskVaryingFields(rest), MaskVaryingFields(without.out));
    }
}

}  // namespace
