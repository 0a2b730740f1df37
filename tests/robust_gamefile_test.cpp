// Regression tests for faults the game-file fuzzer found. A loaded game must
// leave a position whose key, lists and sums agree with a recomputation, also
// when the set-up section gives castling rights or an en-passant square: their
// keys belong in the key of ply 0 as they do after any other set-up, or the
// first move that drops a right leaves a key that no position has.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "board/invariants.h"
#include "board/position.h"
#include "frontend/gamefile.h"
#include "support/engine_setup.h"

namespace {

struct LoadedGame {
    const char* name;
    const char* contents;
    int plies;  // moves expected in the record afterwards
};

void PrintTo(const LoadedGame& game, std::ostream* out) { *out << game.name; }

class RobustGameFile : public testing::TestWithParam<LoadedGame> {};

TEST_P(RobustGameFile, LoadedPositionIsConsistent) {
    ResetToInitialPosition();
    std::filesystem::create_directory(gamesFolder);
    const std::string path = std::string(gamesFolder) + "/robust.gam";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(GetParam().contents, file);
    fclose(file);

    testing::internal::CaptureStdout();
    LoadGame("robust.gam");
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(output.find("Game loaded\n"), std::string::npos) << output;
    EXPECT_EQ(ply, GetParam().plies);
    EXPECT_TRUE(PositionIsConsistent()) << "key, lists or sums disagree after loading";
}

// The input the fuzzer reported first (castling rights, then castling) and
// the smallest forms of it.
const LoadedGame games[] = {
    {"fuzzer_castling_input",
     "% a comment\n  % indented comment\nKe1 Ra1 Rh1\n% between set-up lines\nKe8 Ra8\nWTM WL WS BL\n"
     "% before the moves\ne1c1 e8g8\n",
     1},
    {"rights_without_moves", "Ke1 Ra1 Rh1\nKe8 Ra8 Rh8\nWTM WS WL BS BL\n", 0},
    {"rights_then_rook_move", "Ke1 Ra1 Rh1\nKe8 Ra8 Rh8\nWTM WS WL BS BL\nh1h2 a8a7\n", 2},
    {"en_passant_square", "Ke1 e4\nKe8 d4\nBTM e3\n", 0},
    {"en_passant_capture", "Ke1 e4\nKe8 d4\nBTM e3\nd4e3\n", 1},
    {"no_set_up", "1. e2e4 e7e5 2. e1e2\n", 3},
};

INSTANTIATE_TEST_SUITE_P(Games, RobustGameFile, testing::ValuesIn(games),
                         [](const testing::TestParamInfo<LoadedGame>& info) { return std::string(info.param.name); });

}  // namespace
