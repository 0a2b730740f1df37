// Command lines, one argument per input line, handed to the option parser as
// the program's arguments. Every run gets a node limit first, so that the
// searches it asks for stay short; the harness turns down inputs that would
// only ask for more nodes or a bigger table than a fuzzing process can hold.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "support/fuzz_harness.h"
#include "table/ttable.h"

namespace {

constexpr size_t MaxInputBytes = 1024;
constexpr int MaxFuzzTtBits = 20;  // 2^20 entries, 20 MiB

std::vector<std::string> arguments;
std::vector<char*> argv;

// The digits at the start of a word as the parser reads them; a word of more
// than nine digits counts as too big.
long LeadingNumber(const std::string& word) {
    size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') digits++;
    if (digits > 9) return -1;
    return digits == 0 ? 0 : atol(word.substr(0, digits).c_str());
}

// Walks the option pairs with the parser's own walk and refuses node limits
// above the fuzzing limit (or no limit) and tables above MaxFuzzTtBits.
bool WithinFuzzLimits() {
    bool within = true;
    WalkOptions(static_cast<int>(argv.size()) - 1, argv.data(), [&within](const char* option, const char* value) {
        const long number = LeadingNumber(value != nullptr ? value : "");
        if (strcmp(option, "-nodes") == 0 && (number <= 0 || number > FuzzNodeLimit)) within = false;
        if (strcmp(option, "-ttBits") == 0 && (number < 0 || number % 256 % 32 > MaxFuzzTtBits)) within = false;
    });
    return within;
}

// Each command line starts without a table, as the program does: the parser
// allocates one unless -transpos 0 leaves the engine without it.
void ReleaseTable() { transpositionTable.Release(); }

void Parse() { RunCommandLine(static_cast<int>(argv.size()) - 1, argv.data()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MaxInputBytes) return -1;
    SetUpEngineOnce();
    arguments = {"velmora", "-nodes", std::to_string(FuzzNodeLimit)};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        char c = static_cast<char>(data[i]);
        if (c == '\n') {
            arguments.push_back(word);
            word.clear();
        } else if (c != '\0') {
            word += c;
        }
    }
    if (!word.empty()) arguments.push_back(word);
    argv.clear();
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (!WithinFuzzLimits()) return -1;

    ResetEngineState();
    ReleaseTable();
    RunGuarded(Parse);
    CheckNoLiveAllocations();
    return 0;
}
