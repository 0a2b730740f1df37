/*
 * Pins down the settings module from the outside: the names it gives colours, schemes and flags,
 * the values a default-constructed Settings holds, and how a requested depth is brought into
 * range. The tests use only local objects and the module's functions, so they need no engine
 * start-up.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "base/types.h"

namespace {

TEST(Settings, NamesTablePrintsColoursSchemesAndFlags) {
    EXPECT_STREQ(ColourName(White), "WTM");
    EXPECT_STREQ(ColourName(Black), "BTM");
    const char* schemes[] = {"New", "Old", "Deep", "Big1", "BigAll"};
    // The scheme's value is the index into the list, so the names must stand in enumerator order.
    for (int scheme = SchemeNew; scheme <= SchemeBigAll; ++scheme) EXPECT_STREQ(SchemeName(scheme), schemes[scheme]);
    EXPECT_STREQ(FlagName(1), "True");
    EXPECT_STREQ(FlagName(0), "False");
}

// The start values, which the engine prints at start-up (the end-to-end
// tests hold the printed ones) and which a test brings back with a fresh
// Settings.
TEST(Settings, AFreshSettingsHoldsTheStartValues) {
    const Settings fresh;
    EXPECT_EQ(fresh.transpo, 1);
    EXPECT_EQ(fresh.ref, 1);
    EXPECT_EQ(fresh.nrTtBits, 49);
    EXPECT_EQ(fresh.twoLevelTable, 1);
    EXPECT_EQ(fresh.ttValue, 1);
    EXPECT_EQ(fresh.ttMove, 1);
    EXPECT_EQ(fresh.timeStamp, 1);
    EXPECT_EQ(fresh.useFlag, 1);
    EXPECT_EQ(fresh.keepPly, 180);
    EXPECT_EQ(fresh.keepMethod, SchemeBigAll);
    EXPECT_EQ(fresh.tableStats, 0);
    EXPECT_EQ(fresh.searchTime, 0);
    EXPECT_EQ(fresh.bucketSize, 1);
    EXPECT_EQ(fresh.checkBits, NoCheckBits);
    EXPECT_EQ(fresh.ageWeight, 2);
    EXPECT_EQ(fresh.debugDepth, 0);
    EXPECT_EQ(fresh.maxNodes, -1);
    EXPECT_EQ(fresh.testMove, 0);
    EXPECT_EQ(fresh.testColor, -1);
    EXPECT_EQ(fresh.testDepth, -1);
    EXPECT_FALSE(fresh.tableSizeGiven);
}

// The result is an int8_t, where a plain cast would turn 200 into -56 and 32767 into -1. Such
// depths, and -1 itself, must give MaxDepth; 0 stays 0.
TEST(Settings, DepthForSearchNeverTurnsNegative) {
    const struct {
        int depth;
        int8_t expected;
    } cases[] = {{0, 0}, {5, 5}, {MaxDepth, MaxDepth}, {40, MaxDepth}, {127, MaxDepth}, {200, MaxDepth},
                 {32767, MaxDepth}, {-1, MaxDepth}};
    for (const auto& c : cases) EXPECT_EQ(DepthForSearch(c.depth), c.expected) << c.depth;
}

}  // namespace
