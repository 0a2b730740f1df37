#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"

namespace {

// Ten plies from the initial position, castling included.
constexpr const char* ruyLopez = "1. e2e4 e7e5 2. g1f3 b8c6 3. f1b5 a7a6\n4. b5a4 g8f6 5. e1g1 f8e7\n";
// Two plies from a set-up with Black to move.
constexpr const char* blackFirst = "Ke1 e2\nKe8 e7\nBTM\ne7e6 e2e3\n";

RunResult RunWithGame(const char* contents, const std::vector<std::string>& options) {
    RunOptions run;
    run.files = {{"games/game", contents}};
    std::vector<std::string> args{"-file", "game"};
    args.insert(args.end(), options.begin(), options.end());
    return RunEngine(args, "", run);
}

std::string LoadedHeader() {
    return StartupText() + "\nGame loaded\n" + ChoosingText() + DefaultSettingsBlock() + TableLine(131072);
}

TEST(TestDriver, StartingMoveOutsideTheGame) {
    const struct {
        const char* game;
        std::vector<std::string> options;
        const char* number;
    } cases[] = {
        {ruyLopez, {"-test", "6", "-color", "white"}, "6"},   // start ply 10 = end of the game
        {ruyLopez, {"-test", "0", "-color", "white"}, "0"},   // start ply -2
        {blackFirst, {"-test", "1", "-color", "white"}, "1"}, // White's first move would be ply -1
    };
    for (const auto& c : cases) {
        RunResult run = RunWithGame(c.game, c.options);
        EXPECT_EQ(run.out, LoadedHeader() + "\nChoosing default depth 7\n" + TestSettingsText(7, "WTM", -1) +
                               "ERROR: Starting move '" + c.number + "' not possible\n")
            << c.options[1];
        EXPECT_EQ(run.exitStatus, 0);
    }
}

TEST(TestDriver, NoGameLoaded) {
    RunResult run = RunEngine({"-test", "1"}, "");
    EXPECT_EQ(run.out, DefaultHeader() + "\nChoosing default depth 7\nChoosing default color BTM\n" +
                           TestSettingsText(7, "BTM", -1) + "ERROR: Starting move '1' not possible\n");
    EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
