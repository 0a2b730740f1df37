#include "frontend/options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/settings.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/gamefile.h"
#include "frontend/testdriver.h"
#include "search/driver.h"
#include "table/ttable.h"

namespace {

constexpr int DefaultTestDepth = 7;
constexpr int TtEntryBytes = sizeof(TtEntry);
// Entries are indexed by the low bits of a 32-bit key word and the check word
// keeps bits 7 and up of it, so a table has at most 2^30 entries.
constexpr int MaxTtBits = 30;
constexpr int BitCountModulus = 32;
// The node limit is a 32-bit count; all ones reads as "no limit".
constexpr uint32_t MaxNodeLimit = UINT32_MAX - 1;
// -keepPly is stored in 16 bits.
constexpr unsigned MaxKeepPly = UINT16_MAX;

// The words -scheme takes, indexed by scheme.
constexpr const char* SchemeWords[] = {"new", "old", "deep", "big1", "bigAll"};

int16_t testMove = 0;
int16_t testColor = -1;
int16_t testDepth = -1;

// Every option the command line accepts, in the order the usage lists them.
// ApplyOption refuses a name that is not here, so an option cannot be added
// without its line in the usage. The default is read from the setting itself
// when the usage is printed, before any option has changed it; an option
// without one has none.
struct OptionUsage {
    const char* name;
    const char* argument;
    const char* meaning;
    std::string (*defaultText)();
};

std::string Number(long value) { return std::to_string(value); }

const OptionUsage optionUsages[] = {
    {"-transpos", "0|1", "use the transposition table", [] { return Number(transpo); }},
    {"-ttBits", "bits", "table of 2^(bits mod 32) entries of 20 bytes",
     [] { return Number(nrTtBits) + ", 2^" + Number(nrTtBits % BitCountModulus) + " entries"; }},
    {"-table", "1|2", "one- or two-level table", [] { return Number(twoLevelTable ? 2 : 1); }},
    {"-scheme", "new|old|deep|big1|bigAll", "replacement scheme; also switches the table on",
     [] { return std::string(SchemeWords[keepMethod]); }},
    {"-keepPly", "plies", "entries older than this count as stale", [] { return Number(keepPly); }},
    {"-ttValue", "0|1", "use the values stored in the table", [] { return Number(ttValue); }},
    {"-ttMove", "0|1", "try the stored moves first", [] { return Number(ttMove); }},
    {"-timeStamp", "0|1", "time-stamp entries instead of ageing the table", [] { return Number(timeStamp); }},
    {"-flag", "0|1", "exact entries displace bounds in a one-level table", [] { return Number(useFlag); }},
    {"-refs", "0|1", "try the refutation line of the previous iteration first", [] { return Number(ref); }},
    {"-file", "name", "load the game games/name", [] { return std::string("none"); }},
    {"-test", "move", "replay the loaded game from this move on, searching every position of the colour",
     [] { return std::string("none"); }},
    {"-color", "white|black", "colour searched by a test run or one-shot search", [] { return std::string("black"); }},
    {"-depth", "plies", "search depth of a test run or one-shot search",
     [] { return Number(DefaultTestDepth) + ", " + Number(MaxDepth) + " with only -nodes"; }},
    {"-nodes", "count", "node limit of every search", [] { return std::string("none"); }},
    {"-debugDepth", "plies", "trace the search down to this depth", [] { return Number(debugDepth); }},
    {"-time", "anything", "not implemented: reported, then a one-shot search", [] { return std::string("none"); }},
    {"-limits", "0|1", "print the accepted ranges of the option values and end", [] { return std::string("0"); }},
    {"-help", "", "this usage, before anything else; also --help", nullptr},
};

const OptionUsage* FindOption(const char* name) {
    for (const OptionUsage& option : optionUsages)
        if (strcmp(option.name, name) == 0) return &option;
    return nullptr;
}

// Limits of the option values, one line of name=value pairs, so that tools
// driving the engine check a request against the engine itself.
[[noreturn]] void PrintLimitsAndEnd() {
    printf("limits: ttBits_min_1=%d ttBits_min_2=%d ttBits_max=%d entry_bytes=%d depth_max=%d nodes_max=%u "
           "keepPly_max=%u\n",
           MinTtBits, MinTtBits + 1, MaxTtBits, TtEntryBytes, MaxDepth, MaxNodeLimit, MaxKeepPly);
    EndProgram();
}

[[noreturn]] void OptionError(const char* text) {
    printf("%s", text);
    EndProgram();
}

// A missing argument counts as one that begins with "-".
bool LooksLikeOption(const char* argument) { return argument == nullptr || argument[0] == '-'; }

// Leading decimal digits; text without them reads as 0. Saturates instead of
// wrapping, the field's width is applied by the caller.
uint32_t ReadNumber(const char* text) {
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

uint8_t ReadOnOff(const char* argument, const char* error) {
    if (argument != nullptr && strcmp(argument, "0") == 0) return 0;
    if (argument != nullptr && strcmp(argument, "1") == 0) return 1;
    OptionError(error);
}

void ReadScheme(const char* argument) {
    if (LooksLikeOption(argument)) OptionError("ERROR: string expected after '-scheme'\n");
    transpo = 1;
    for (int scheme = SchemeNew; scheme <= SchemeBigAll; ++scheme) {
        if (strcmp(argument, SchemeWords[scheme]) == 0) {
            keepMethod = static_cast<uint8_t>(scheme);
            return;
        }
    }
    OptionError("ERROR: 'new', 'old', 'deep', 'big1' or 'bigAll' expected after '-scheme'\n");
}

// One option and its argument (nullptr when the option was the last word).
void ApplyOption(const char* name, const char* argument) {
    if (FindOption(name) == nullptr) {
        printf("ERROR: unknown argument '%s'\n", name);
        EndProgram();
    }
    if (strcmp(name, "-file") == 0) {
        LoadGame(argument == nullptr ? "" : argument);
    } else if (strcmp(name, "-test") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: move number expected after '-test'\n");
        testMove = static_cast<int16_t>(ReadNumber(argument));
        testMode = 1;
        runProtocol = 0;
    } else if (strcmp(name, "-color") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: color expected after '-color'\n");
        if (strcmp(argument, "white") == 0) {
            testColor = White;
        } else if (strcmp(argument, "black") == 0) {
            testColor = Black;
        } else {
            OptionError("ERROR: 'white' or 'black' expected after '-color'\n");
        }
        runProtocol = 0;
    } else if (strcmp(name, "-depth") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: ply number expected after '-depth'\n");
        // Saturated at the largest 16-bit depth: a huge number must not wrap
        // into "not given" or a negative depth.
        uint32_t depth = ReadNumber(argument);
        testDepth = static_cast<int16_t>(depth > INT16_MAX ? INT16_MAX : depth);
        runProtocol = 0;
    } else if (strcmp(name, "-nodes") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: node number expected after '-nodes'\n");
        maxNodes = static_cast<int32_t>(ReadNumber(argument));
        runProtocol = 0;
    } else if (strcmp(name, "-time") == 0) {
        printf("Sorry, option '-time' is not yet implemented\n");
        runProtocol = 0;
    } else if (strcmp(name, "-transpos") == 0) {
        transpo = ReadOnOff(argument, "ERROR: 0 or 1 expected after '-transpos'\n");
    } else if (strcmp(name, "-refs") == 0) {
        ref = ReadOnOff(argument, "ERROR: 0 or 1 expected after '-refs'\n");
    } else if (strcmp(name, "-ttBits") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: number of bits expected after '-ttBits'\n");
        nrTtBits = static_cast<uint8_t>(ReadNumber(argument));
    } else if (strcmp(name, "-keepPly") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: number expected after '-keepPly'\n");
        keepPly = static_cast<uint16_t>(ReadNumber(argument));
    } else if (strcmp(name, "-scheme") == 0) {
        ReadScheme(argument);
    } else if (strcmp(name, "-table") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: string expected after '-table'\n");
        if (strcmp(argument, "1") == 0) {
            twoLevelTable = 0;
        } else if (strcmp(argument, "2") == 0) {
            twoLevelTable = 1;
        } else {
            OptionError("ERROR: '1' or '2' expected after '-table'\n");
        }
    } else if (strcmp(name, "-debugDepth") == 0) {
        if (LooksLikeOption(argument)) OptionError("ERROR: number expected after '-debugDepth'\n");
        debugDepth = static_cast<uint16_t>(ReadNumber(argument));
    } else if (strcmp(name, "-limits") == 0) {
        if (ReadOnOff(argument, "ERROR: 0 or 1 expected after '-limits'\n")) PrintLimitsAndEnd();
    } else if (strcmp(name, "-ttValue") == 0) {
        ttValue = ReadOnOff(argument, "ERROR: 0 or 1 expected after '-ttValue'\n");
    } else if (strcmp(name, "-ttMove") == 0) {
        ttMove = ReadOnOff(argument, "ERROR: 0 or 1 expected after '-ttMove'\n");
    } else if (strcmp(name, "-timeStamp") == 0) {
        timeStamp = ReadOnOff(argument, "ERROR: 0 or 1 expected after '-timeStamp'\n");
    } else if (strcmp(name, "-flag") == 0) {
        useFlag = ReadOnOff(argument, "ERROR: 0 or 1 expected after '-flag'\n");
    }
}

void PrintChosenValues() {
    printf("Choosing default transpo %d\n", transpo);
    printf("Choosing default ref %d\n", ref);
    printf("Choosing default nrTtBits %d\n", nrTtBits);
    printf("Choosing default twoLevelTable %d\n", twoLevelTable);
    printf("Choosing default ttValue %d\n", ttValue);
    printf("Choosing default ttMove %d\n", ttMove);
    printf("Choosing default timeStamp %d\n", timeStamp);
    printf("Choosing default useFlag %d\n", useFlag);
}

void PrintSettings() {
    printf("\nSettings\n");
    printf("--------\n");
    printf("Refutation table   : %s\n", FlagName(ref));
    printf("Transposition table: %s\n", FlagName(transpo));
    if (!transpo) return;
    printf("\nClearing entries with age %d ply\n", keepPly + 1);
    printf("Keepmethod   : %s\n", SchemeName(keepMethod));
    printf("TwoLevelTable: %s\n", FlagName(twoLevelTable));
    printf("UseTtValue   : %s\n", FlagName(ttValue));
    printf("UseTtMove    : %s\n", FlagName(ttMove));
    printf("useFlag      : %s\n", FlagName(useFlag));
    printf("timeStamp    : %s\n", FlagName(timeStamp));
}

// Sizes are taken modulo 32 as everywhere in the table, but computed in 64
// bits. Refused: tables too large to index (before anything is allocated),
// and index widths below 7 once a two-level table has given up one bit —
// also when the modulo makes a large nrTtBits stand for a tiny table.
void AllocateTable() {
    int allocatedBits = nrTtBits % BitCountModulus;
    uint64_t entries = uint64_t{1} << allocatedBits;
    printf("Initializing transposition table (%lu entries * %d)", static_cast<unsigned long>(entries), TtEntryBytes);
    printf(" --> %lu bytes", static_cast<unsigned long>(entries * TtEntryBytes));
    fflush(stdout);
    if (allocatedBits > MaxTtBits) {
        printf("\n\nERROR: a table of 2^%d entries is too large (at most 2^%d).\n", allocatedBits, MaxTtBits);
        EndProgram();
    }
    TtAllocate();
    printf("\n");
    if (twoLevelTable) --nrTtBits;
    if (nrTtBits < MinTtBits) {
        printf("\nERROR: nrTtBits must be at least %d.\n", MinTtBits);
        EndProgram();
    }
    if (allocatedBits - twoLevelTable < MinTtBits) {
        printf("\nERROR: nrTtBits modulo %d must be at least %d.\n", BitCountModulus, MinTtBits + twoLevelTable);
        EndProgram();
    }
}

void PrintTestSettings() {
    if (testDepth == -1) {
        if (maxNodes == -1) {
            testDepth = DefaultTestDepth;
            printf("\nChoosing default depth %d", testDepth);
        } else {
            testDepth = MaxDepth;
        }
    }
    if (testColor == -1) {
        testColor = Black;
        printf("\nChoosing default color %s", ColourName(testColor));
    }
    printf("\n");
    printf("\nTest settings\n");
    printf("-------------\n");
    printf("search with depth            : %d\n", testDepth);
    printf("search with color            : %s\n", ColourName(testColor));
    printf("search with max. number nodes: %d\n", maxNodes);
    printf("----------------------------------------------------------------\n");
}

// One search of the current position for the chosen colour; the last game
// move is taken back when the other side is to move.
void SearchOnce() {
    if (testColor != sideToMove) {
        if (ply == 0) {
            printf("ERROR: cannot search for '%s'\n", ColourName(testColor));
            EndProgram();
        }
        printf("Undoing last move\n");
        UnmakeMove();
    }
    Move move{};
    int16_t score = 0;
    SearchBestMove(DepthForSearch(testDepth), move, score);
    if (move.from != NoSquare) printf("My move: %s\n", FormatMoveText(move).text);
}

}  // namespace

bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-help") == 0 || strcmp(argv[i], "--help") == 0) return true;
    return false;
}

void PrintUsage() {
    printf("usage: velmora [option argument]...\n\n"
           "Without -test, -color, -depth, -nodes or -time the engine speaks the WinBoard\n"
           "protocol on standard input and output, as a chess GUI such as xboard expects.\n"
           "Every option but -help takes one argument; options apply in the order given.\n\n");
    constexpr size_t HeadWidth = 22;
    constexpr size_t LineWidth = 79;
    for (const OptionUsage& option : optionUsages) {
        const std::string head = std::string(option.name) + " " + option.argument;
        std::string line = "  " + head;
        if (head.size() > HeadWidth) {  // a long head gets a line of its own
            printf("%s\n", line.c_str());
            line.clear();
        }
        line.resize(HeadWidth + 3, ' ');
        std::string text = option.meaning;
        if (option.defaultText != nullptr) text += " (default " + option.defaultText() + ")";
        size_t start = 0;
        while (start < text.size()) {  // words wrap under the first one
            size_t end = text.size();
            if (line.size() + (end - start) > LineWidth) end = text.rfind(' ', start + LineWidth - line.size());
            if (end == std::string::npos || end <= start) end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            printf("%s%s\n", line.c_str(), text.substr(start, end - start).c_str());
            line.assign(HeadWidth + 3, ' ');
            start = end + 1;
        }
    }
    printf("\nThe manual page tells more: man velmora\n");
}

void ParseOptions(int argc, char** argv) {
    SetDefaultSettings();
    testMove = 0;
    testColor = -1;
    testDepth = -1;
    for (int i = 1; i < argc; i += 2) ApplyOption(argv[i], i + 1 < argc ? argv[i + 1] : nullptr);

    PrintChosenValues();
    PrintSettings();
    if (transpo) AllocateTable();
    if (runProtocol) return;

    PrintTestSettings();
    if (testMode) {
        RunTest(testMove, testColor, testDepth);
        return;
    }
    SearchOnce();
}
