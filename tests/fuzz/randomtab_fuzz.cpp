// random.tab contents: short, long, zero and repeated keys. Start-up reads and
// checks the keys, then the engine must still set up positions, search them
// and use its table, however badly the keys collide.
#include <cstring>

#include "board/setup.h"
#include "board/types.h"
#include "eval/zobrist.h"
#include "search/driver.h"
#include "support/fuzz_harness.h"

namespace {

constexpr size_t MaxInputBytes = 2 * randomTabBytes;
constexpr int SearchDepth = 3;

// The key tables as at program start, so that keys a short file leaves unread
// are zero and not those of the previous input.
void ClearKeys() {
    memset(pawnHashTable, 0, sizeof pawnHashTable);
    memset(knightHashTable, 0, sizeof knightHashTable);
    memset(bishopHashTable, 0, sizeof bishopHashTable);
    memset(rookHashTable, 0, sizeof rookHashTable);
    memset(queenHashTable, 0, sizeof queenHashTable);
    memset(kingHashTable, 0, sizeof kingHashTable);
    memset(enPassantHashTable, 0, sizeof enPassantHashTable);
    memset(&movedHash, 0, sizeof movedHash);
    memset(castlingHashTable, 0, sizeof castlingHashTable);
}

void ReadKeysAndSearch() {
    InitHashTables();
    CheckHashTables();
    ClearPosition();
    SetupInitialPosition();
    Move move{};
    int16_t score = 0;
    SearchBestMove(SearchDepth, move, score);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MaxInputBytes) return -1;
    SetUpEngineOnce();
    ResetEngineState();
    WriteFile(randomTabName, data, size);
    ClearKeys();
    RunGuarded(ReadKeysAndSearch);
    CheckNoLiveAllocations();
    return 0;
}
