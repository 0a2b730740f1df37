#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/flags.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/typedmove.h"
#include "support/engine_setup.h"

namespace {

TEST(DepthFromClock, BaseDepthAndAdjustments) {
    const struct {
        int32_t timeLeft, perControl, moves;
        int depth;
    } cases[] = {
        {300000, 300000, 0, 8},    // base 7, early and short control: one more
        {300000, 300000, 42, 8},   // moves 40..44: 8 when the control exceeds 180 s
        {1000, 150000, 42, 7},     //   else 7, whatever the clock shows
        {1000, 1000, 0, 5},        // base 4
        {4999, 400000, 10, 4},
        {5000, 400000, 10, 5},
        {9999, 400000, 10, 5},
        {10000, 400000, 10, 6},
        {139999, 400000, 10, 6},
        {140000, 400000, 10, 7},
        {319999, 400000, 10, 7},
        {320000, 400000, 10, 8},
        {320000, 320000, 3, 8},    // control not below 320 s: no early bonus
        {100000, 150000, 45, 5},   // moves 45..61 with a long control: one less
        {100000, 150000, 61, 5},
        {100000, 140000, 50, 6},   //   not with 140 s exactly
        {100000, 150000, 62, 7},   // from move 62 with a long control: one more
        {100000, 100000, 62, 6},
    };
    for (const auto& c : cases) {
        protocol.game.timeLeft = c.timeLeft;
        protocol.game.timePerControl = c.perControl;
        protocol.game.engineMoveCount = c.moves;
        EXPECT_EQ(DepthFromClock(), c.depth) << c.timeLeft << " " << c.perControl << " " << c.moves;
    }
    protocol = ProtocolState{};
}

// The engine's own search takes its side, its node limit, its posting and the
// progress lines of the original dialect from the front end, and uses up a
// waiting "move now" so that it stops that one search only.
TEST(EngineSearch, ConfigFromTheFlagsAndSettings) {
    const struct {
        uint8_t moveNow, post, run, standard;
        int32_t nodes;
        bool progress;
    } cases[] = {
        {0, 1, 1, 0, NoNodeLimit, true},
        {1, 0, 1, 0, 500, true},
        {0, 1, 1, 1, NoNodeLimit, false},
        {1, 1, 0, 0, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.moveNow) << int(c.post) << int(c.run) << int(c.standard) << c.nodes);
        ResetToInitialPosition();
        engineSide = Black;
        protocol.game.moveNow = c.moveNow;
        protocol.game.postThinking = c.post;
        protocol.runProtocol = c.run;
        protocol.standardProtocol = c.standard;
        settings.maxNodes = c.nodes;
        const SearchConfig config = EngineSearch(5);
        EXPECT_EQ(config.depth, 5);
        EXPECT_EQ(engineSide, White);
        EXPECT_EQ(config.stopAtStart, c.moveNow != 0);
        EXPECT_EQ(protocol.game.moveNow, 0);
        EXPECT_EQ(EngineSearch(5).stopAtStart, false);
        EXPECT_EQ(config.post, c.post != 0);
        EXPECT_EQ(config.progress, c.progress);
        EXPECT_EQ(config.nodeLimit.has_value(), c.nodes != NoNodeLimit);
        if (config.nodeLimit) {
            EXPECT_EQ(*config.nodeLimit, static_cast<uint32_t>(c.nodes));
        }
        EXPECT_FALSE(config.softSeconds || config.hardSeconds);
    }
    settings = Settings{};
    protocol = ProtocolState{};
    engineSide = Black;
    ResetToInitialPosition();
}

// Each second name stands for its -protocol, put first so that one given
// still decides; it counts as the program's own name only, wherever it lies.
TEST(ProgramName, SecondNamesChooseTheProtocol) {
    const struct {
        const char* program;
        const char* protocol;  // nullptr: no -protocol put in
    } cases[] = {
        {"velmora-standard", "standard"},   {"/usr/games/velmora-standard", "standard"},
        {"./velmora-uci", "uci"},           {"velmora", nullptr},
        {"/opt/velmora-standard/velmora", nullptr}, {"velmora-standardx", nullptr},
        {"xvelmora-standard", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string program = c.program;
        char given[] = "-ttBits";
        char bits[] = "18";
        char* argv[] = {program.data(), given, bits};
        const std::vector<char*> arguments = ArgumentsOfProgramName(3, argv);
        std::vector<std::string> words;
        for (char* word : arguments) words.push_back(word == nullptr ? "(end)" : word);
        std::vector<std::string> expected = {c.program};
        if (c.protocol != nullptr) expected.insert(expected.end(), {"-protocol", c.protocol});
        expected.insert(expected.end(), {"-ttBits", "18", "(end)"});
        EXPECT_EQ(words, expected) << c.program;
    }
    char name[] = "/usr/bin/velmora-standard", protocol[] = "-protocol", winboard[] = "winboard";
    char* overridden[] = {name, protocol, winboard};
    std::vector<char*> arguments = ArgumentsOfProgramName(3, overridden);
    EXPECT_FALSE(StandardProtocolAsked(static_cast<int>(arguments.size()) - 1, arguments.data()));
}

class TakeBackTest : public testing::Test {
protected:
    void SetUp() override {
        ResetToInitialPosition();
        engineSide = Black;
        protocol.game.forceMode = 0;
    }
    static std::string Take(const char* text) {
        testing::internal::CaptureStdout();
        TakeBack(text);
        return testing::internal::GetCapturedStdout();
    }
    static void Play(std::initializer_list<const char*> moves) {
        testing::internal::CaptureStdout();
        for (const char* move : moves) PlayTypedMove(move);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(TakeBackTest, ReportsNumbersSidesAndTexts) {
    Play({"e2e4", "e7e5", "g1f3"});
    EXPECT_EQ(Take(""), "Undoing move 2. g1-f3 \n");
    EXPECT_EQ(Take("5"), "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n");
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(Take(""), "ERROR: no moves to take back\n");
}

// A record that began with Black to move counts Black's first move as 1...
TEST_F(TakeBackTest, RecordBeginningWithBlack) {
    SetUpFen("4k3/4p3/8/8/8/8/4P3/4K3 b - - 0 1");
    Play({"e7e5", "e2e4"});
    EXPECT_EQ(Take("2"), "Undoing move 2. e2-e4 \nUndoing move 1... e7-e5 \n");
}

TEST_F(TakeBackTest, CountsThatAreNoPositiveNumber) {
    Play({"e2e4", "e7e5"});
    const struct {
        const char* text;
        const char* output;
    } cases[] = {
        {"0", ""},
        {"-2", ""},
        {"x", "ERROR: number of moves expected after 'undo'\n"},
        {"2x", "ERROR: number of moves expected after 'undo'\n"},
        {"99999999999999999999", "ERROR: number of moves expected after 'undo'\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Take(c.text), c.output) << c.text;
        EXPECT_EQ(ply, 2) << c.text;
    }
}

}  // namespace
