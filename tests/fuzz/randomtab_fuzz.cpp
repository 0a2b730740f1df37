// random.tab contents: short, long, zero and repeated keys. Start-up reads and
// checks the keys, then the engine must still set up positions, search them
// and use its table, however badly the keys collide.
#include "base/types.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "frontend/flags.h"
#include "search/driver.h"
#include "support/fuzz_harness.h"

namespace {

constexpr size_t MaxInputBytes = 2 * randomTabBytes;
constexpr int SearchDepth = 3;

void ReadKeysAndSearch() {
    InitHashTables();
    CheckHashTables();
    ClearPosition();
    SetupInitialPosition();
    Move move{};
    int16_t score = 0;
    SearchBestMove(EngineSearch(SearchDepth), move, score);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MaxInputBytes) return -1;
    SetUpEngineOnce();
    ResetEngineState();
    WriteFile(randomTabName, data, size);
    ClearHashTables();  // keys that a short file leaves unread are zero, not the previous input's
    RunGuarded(ReadKeysAndSearch);
    CheckNoLiveAllocations();
    return 0;
}
