// Protocol input fed to the command loop: moves, commands with odd numbers,
// blank and overlong lines. The loop reads the input as its standard input and
// runs until the input ends, the engine resigns or "quit" ends the program.
#include <cstdio>
#include <cstdlib>

#include "frontend/protocol.h"
#include "support/fuzz_harness.h"

namespace {

// Long inputs would only repeat searches; the interesting lines fit well below this.
constexpr size_t MaxInputBytes = 2048;

void RunLoop() { ProtocolLoop(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MaxInputBytes) return -1;
    SetUpEngineOnce();
    ResetEngineState();
    WriteFile("protocol.in", data, size);
    if (freopen("protocol.in", "r", stdin) == nullptr) abort();
    RunGuarded(RunLoop);
    CheckNoLiveAllocations();
    return 0;
}
