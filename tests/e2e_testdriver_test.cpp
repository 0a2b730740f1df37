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

// The lines the driver itself prints, in order, without the searches' own.
std::string DriverLines(const std::string& output) {
    std::string lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        for (const char* prefix : {"Calculating move ", "My move: ", "Forward: ", "Stop: ", "ERROR: "})
            if (line.starts_with(prefix)) lines += line + "\n";
        start = end + 1;
    }
    return lines;
}

// Start ply 4: six plies are taken back, White is searched before moves 3, 4
// and 5, and each game move is played forward after the search.
TEST(TestDriver, ReplaysTheGameFromMoveThreeForWhite) {
    RunResult run = RunWithGame(ruyLopez, {"-test", "3", "-color", "white", "-depth", "2"});
    std::string head = LoadedHeader() + "\n" + TestSettingsText(2, "WTM", -1);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_EQ(DriverLines(run.out),
              "Calculating move 3\nMy move:  d2-d4 \nForward:  f1-b5 \nForward:  a7-a6 \n"
              "Calculating move 4\nMy move:  b5-c6 \nForward:  b5-a4 \nForward:  g8-f6 \n"
              "Calculating move 5\nMy move:  c2-c4 \nForward:  e1-g1 \nForward:  f8-e7 \n");
    EXPECT_TRUE(run.out.ends_with(CountersText()));
    ExpectGoldenOutput("test3_white", run.out);
}

TEST(TestDriver, BlackFromMoveFiveSearchesOnce) {
    RunResult run = RunWithGame(ruyLopez, {"-test", "5", "-color", "black", "-depth", "2"});
    std::string driver = DriverLines(run.out);
    EXPECT_TRUE(driver.starts_with("Calculating move 5\nMy move: ")) << driver;
    EXPECT_TRUE(driver.ends_with("\nForward:  f8-e7 \n")) << driver;
    EXPECT_EQ(driver.find("Forward: "), driver.rfind("Forward: "));
    EXPECT_TRUE(run.out.ends_with(CountersText()));
}

// -searchTime 1 adds one CPU-time line after each search, just before its
// move, and changes nothing else: without those lines the output is golden.
TEST(TestDriver, SearchTimePrintsEachSearchsCpuTime) {
    RunResult run = RunWithGame(ruyLopez, {"-test", "3", "-color", "white", "-depth", "2", "-searchTime", "1"});
    std::string rest, previous;
    int timed = 0;
    size_t start = 0;
    while (start < run.out.size()) {
        size_t end = run.out.find('\n', start);
        if (end == std::string::npos) end = run.out.size();
        std::string line = run.out.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("My move: ")) {
            EXPECT_TRUE(previous.starts_with("Search CPU time: ")) << previous;
        }
        previous = line;
        if (line.starts_with("Search CPU time: ")) {
            EXPECT_TRUE(line.ends_with(" s")) << line;
            EXPECT_GE(std::stod(line.substr(17)), 0.0) << line;
            ++timed;
            continue;
        }
        rest += line + "\n";
    }
    EXPECT_EQ(timed, 3);
    ExpectGoldenOutput("test3_white", rest);
}

// White's material falls to 5000 after Black's capture: the run stops before
// White's next move is searched.
TEST(TestDriver, StopsAtTheEndgame) {
    RunResult run = RunWithGame("Ke1 Qd1 Ra1 a2 b2 c2 d2 e4\nKe8 Qd8 Ra8 Rh8 a7 b7 c7 f7 d5\nWTM\na2a3 d5e4 b2b3 a7a6\n",
                                {"-test", "1", "-color", "white", "-depth", "1"});
    EXPECT_EQ(DriverLines(run.out),
              "Calculating move 1\nMy move:  d2-d3 \nForward:  a2-a3 \nForward:  d5-e4 \nStop: endgame reached\n");
    EXPECT_TRUE(run.out.ends_with("Stop: endgame reached\n" + CountersText()));
}

}  // namespace
