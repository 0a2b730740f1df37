/*
 * Runs many inputs through the engine in one process by turning its exit calls into jumps back to
 * RunGuarded. A target calls SetUpEngineOnce first, because relative file names only resolve in
 * the temporary directory after that. ResetEngineState then undoes what the previous input left in
 * the global state, RunGuarded runs the engine code, and CheckNoLiveAllocations inspects the
 * counters afterwards. RunGuarded and __wrap_exit share exitPoint and insideEngine.
 */
#include "support/fuzz_harness.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/settings.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/setup.h"
#include "frontend/flags.h"
#include "frontend/gamefile.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/startup.h"
#include "search/ordering.h"
#include "search/searchstate.h"
#include "table/ttable.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

jmp_buf exitPoint;
// True only while a guarded body runs, which is the only time exitPoint may be jumped to; any
// other exit really ends the process.
bool insideEngine = false;

constexpr uint8_t FuzzTtBits = 12;

// Games that command-line inputs can load with -file.
constexpr const char* openingGame =
    "1. e2e4 e7e5 2. g1f3 b8c6 3. f1b5 a7a6 4. b5a4 g8f6 5. e1g1 f8e7\n";
constexpr const char* setUpGame =
    "Ke1 Qd1 Ra1 Rh1 Ng1 e2 d2 h2\nKe8 Ra8 Bc8 e7 d7 h7\nWTM WL WS BL\ne2e4 d7d5 e4d5 c8g4\n";

void PrepareSettings() {
    settings = Settings{};
    settings.nrTtBits = FuzzTtBits;
    settings.maxNodes = FuzzNodeLimit;
}

void WriteText(const std::string& path, const char* text) {
    WriteFile(path, reinterpret_cast<const uint8_t*>(text), strlen(text));
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

// Every call of exit in the fuzz targets comes here (-Wl,--wrap=exit).
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (insideEngine) {
        // Cleared here because the jump skips the reset after body(); left set, a later exit would
        // jump into a RunGuarded call that has already returned.
        insideEngine = false;
        longjmp(exitPoint, 1);
    }
    __real_exit(status);
}

void SetUpEngineOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    // Ends at the process's real exit, which runs the static destructors.
    static const TempDir dir("velmora-fuzz");
    if (chdir(dir.Path().c_str()) != 0) abort();
    fs::copy_file(std::string(VELMORA_FIXTURES) + "/random.tab", "random.tab");
    fs::create_directory(gamesFolder);
    WriteText(std::string(gamesFolder) + "/opening.gam", openingGame);
    WriteText(std::string(gamesFolder) + "/setup.gam", setUpGame);
    if (getenv("VELMORA_FUZZ_STDOUT") == nullptr && freopen("/dev/null", "w", stdout) == nullptr) abort();
    InitEngine();
    // Must precede the allocation, so that FuzzTtBits is in the settings when the table's size is
    // chosen.
    PrepareSettings();
    if (!transpositionTable.Allocate(ChosenTableSettings())) abort();
}

void ResetEngineState() {
    PrepareSettings();
    engineSide = 0;
    // A fresh process's protocol game; the modes stay as the target set them.
    protocol.game = ProtocolGame{};
    protocol.xboardMode = 0;
    ClearPosition();
    SetupInitialPosition();
    ClearHistory();
    transpositionTable.Clear();
}

bool RunGuarded(void (*body)()) {
    // setjmp returns 0 when called directly and 1 when __wrap_exit jumps back, so this branch is
    // the exit path. Flushing replaces what a real exit would have done with buffered output.
    if (setjmp(exitPoint) != 0) {
        fflush(stdout);
        return false;
    }
    insideEngine = true;
    body();
    insideEngine = false;
    return true;
}

void CheckNoLiveAllocations() {
    if (allocatedMoveLists == 0 && searchState.lines.allocated == 0) return;
    fprintf(stderr, "live after the input: %d move lists, %d path moves\n", allocatedMoveLists,
            searchState.lines.allocated);
    abort();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    // Mode "wb" truncates, so a short input keeps no tail of a longer one before it; size 0 leaves
    // an empty file.
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
}
