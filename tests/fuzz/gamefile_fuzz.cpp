// Game files: set-up sections (pieces, side to move, en-passant square,
// castling words) and move text, loaded from games/ as -file does. The loaded
// position is then searched, as the one-shot search of the command line does,
// and a short game is replayed by the test driver.
#include "base/types.h"
#include "board/moves.h"
#include "board/position.h"
#include "frontend/flags.h"
#include "frontend/gamefile.h"
#include "frontend/testdriver.h"
#include "search/driver.h"
#include "support/fuzz_harness.h"

namespace {

constexpr size_t MaxInputBytes = 4096;
constexpr int SearchDepth = 2;
constexpr int TestDepth = 1;
constexpr int MaxReplayedMoves = 12;  // longer games would only repeat searches

void Load() { LoadGame("fuzz.gam"); }

void SearchLoaded() {
    Move move{};
    int16_t score = 0;
    SearchBestMove(EngineSearch(SearchDepth), move, score);
}

void ReplayLoaded() {
    // The colour that moved first in the record: White exactly when the side
    // to move and the parity of the ply agree.
    int firstColour = (sideToMove == White) == (ply % 2 == 0) ? White : Black;
    RunTest(1, static_cast<int16_t>(firstColour), TestDepth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MaxInputBytes) return -1;
    SetUpEngineOnce();
    ResetEngineState();
    WriteFile("games/fuzz.gam", data, size);
    if (RunGuarded(Load)) {
        bool searched = RunGuarded(SearchLoaded);
        if (searched && gameRecord.length > 0 && gameRecord.length <= MaxReplayedMoves) {
            RunGuarded(ReplayLoaded);
        }
    }
    CheckNoLiveAllocations();
    return 0;
}
