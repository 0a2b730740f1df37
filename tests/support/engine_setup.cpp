#include "support/engine_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "board/fen.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/setup.h"
#include "frontend/startup.h"
#include "search/ordering.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

std::string FixturePath(const std::string& name) { return std::string(VELMORA_FIXTURES) + "/" + name; }

namespace {

// Puts a copy of the fixture random.tab into `dir` and makes it the current directory.
bool EnterFixtureFolder(const TempDir& dir) {
    fs::copy_file(FixturePath("random.tab"), fs::path(dir.Path()) / "random.tab");
    return chdir(dir.Path().c_str()) == 0;
}

}  // namespace

void InitEngineForTests() {
    // Both made at the first call; the folder ends at exit, after every test
    // of the process.
    static const TempDir dir;
    static const bool entered = EnterFixtureFolder(dir);
    if (!entered) abort();
    testing::internal::CaptureStdout();
    InitEngine();
    testing::internal::GetCapturedStdout();
}

void ResetToInitialPosition() {
    InitEngineForTests();
    ClearHistory();
}

void SetUpFen(const std::string& fen) {
    InitEngineForTests();
    std::string error;
    testing::internal::CaptureStdout();
    bool ok = SetupFromFen(fen, error);
    ClearHistory();
    testing::internal::GetCapturedStdout();
    // Checked after the capture has ended: a failed assertion returns at once, and gtest allows
    // only one stdout capture at a time.
    ASSERT_TRUE(ok) << fen << ": " << error;
}

std::vector<Move> GeneratedMoves() {
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    std::vector<Move> moves(list, list + count);
    // With no moves, as in stalemate, the copied range is empty and nothing is freed.
    if (count > 0) FreeMoveList(list);
    return moves;
}
