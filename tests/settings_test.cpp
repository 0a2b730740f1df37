#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "base/types.h"

namespace {

TEST(Settings, NamesTablePrintsColoursSchemesAndFlags) {
    EXPECT_STREQ(ColourName(White), "WTM");
    EXPECT_STREQ(ColourName(Black), "BTM");
    const char* schemes[] = {"New", "Old", "Deep", "Big1", "BigAll"};
    for (int scheme = SchemeNew; scheme <= SchemeBigAll; ++scheme) EXPECT_STREQ(SchemeName(scheme), schemes[scheme]);
    EXPECT_STREQ(FlagName(1), "True");
    EXPECT_STREQ(FlagName(0), "False");
}

// Every setting is disturbed, then SetDefaultSettings must bring back the
// start values.
TEST(Settings, SetDefaultSettingsRestoresEveryStartValue) {
    transpo = ref = twoLevelTable = ttValue = ttMove = timeStamp = useFlag = 0;
    nrTtBits = 3;
    keepPly = 7;
    keepMethod = SchemeOld;
    debugDepth = 9;
    maxNodes = 1234;
    SetDefaultSettings();
    EXPECT_EQ(transpo, 1);
    EXPECT_EQ(ref, 1);
    EXPECT_EQ(nrTtBits, 49);
    EXPECT_EQ(twoLevelTable, 1);
    EXPECT_EQ(ttValue, 1);
    EXPECT_EQ(ttMove, 1);
    EXPECT_EQ(timeStamp, 1);
    EXPECT_EQ(useFlag, 1);
    EXPECT_EQ(keepPly, 180);
    EXPECT_EQ(keepMethod, SchemeBigAll);
    EXPECT_EQ(debugDepth, 0);
    EXPECT_EQ(maxNodes, -1);
}

TEST(Settings, DepthForSearchNeverTurnsNegative) {
    const struct {
        int depth;
        int8_t expected;
    } cases[] = {{0, 0}, {5, 5}, {MaxDepth, MaxDepth}, {40, MaxDepth}, {127, MaxDepth}, {200, MaxDepth},
                 {32767, MaxDepth}, {-1, MaxDepth}};
    for (const auto& c : cases) EXPECT_EQ(DepthForSearch(c.depth), c.expected) << c.depth;
}

}  // namespace
