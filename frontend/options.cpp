#include "frontend/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "base/settings.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/flags.h"
#include "frontend/gamefile.h"
#include "frontend/testdriver.h"
#include "search/driver.h"
#include "table/ttable.h"

namespace {

constexpr int DefaultTestDepth = 7;
constexpr int TtEntryBytes = sizeof(TtEntry);
// The node limit is a 32-bit count; all ones reads as "no limit".
constexpr uint32_t MaxNodeLimit = UINT32_MAX - 1;
// -keepPly is stored in 16 bits.
constexpr unsigned MaxKeepPly = UINT16_MAX;

// Text put together at compile time, counted first, then written, so that
// the option table stays constant data.
struct TextSink {
    char* out = nullptr;  // nullptr: count only
    size_t length = 0;
    constexpr TextSink& operator+=(const char* text) {
        for (; *text != '\0'; ++text, ++length)
            if (out != nullptr) out[length] = *text;
        return *this;
    }
};

template <void (*Write)(TextSink&)>
constexpr auto ConstantText() {
    constexpr size_t length = [] {
        TextSink count;
        Write(count);
        return count.length;
    }();
    std::array<char, length + 1> text{};
    TextSink fill{text.data()};
    Write(fill);
    return text;
}

using SchemeFilter = bool (*)(const SchemeInfo&);
constexpr bool AnyScheme(const SchemeInfo&) { return true; }
constexpr bool FitsLevels(const SchemeInfo& scheme) { return scheme.levels; }
constexpr bool FitsBucket(const SchemeInfo& scheme) { return scheme.bucket; }
constexpr bool NeedsBucket(const SchemeInfo& scheme) { return !scheme.levels; }

constexpr int CountSchemes(SchemeFilter fits) {
    int count = 0;
    for (const SchemeInfo& scheme : schemeNames) count += fits(scheme) ? 1 : 0;
    return count;
}

// The names -scheme accepts that `fits` admits, in the engine's order, added
// to a std::string or, at compile time, to a TextSink.
template <typename Text>
constexpr void AddSchemes(Text& text, const char* between, const char* beforeLast, SchemeFilter fits) {
    const int count = CountSchemes(fits);
    int added = 0;
    for (const SchemeInfo& scheme : schemeNames) {
        if (!fits(scheme)) continue;
        if (added > 0) text += added == count - 1 ? beforeLast : between;
        text += scheme.option;
        ++added;
    }
}

std::string SchemeList(const char* between, const char* beforeLast, SchemeFilter fits = AnyScheme) {
    std::string list;
    AddSchemes(list, between, beforeLast, fits);
    return list;
}

// The usage's -scheme entry: every name, and the bucket policies counted in
// words as "the last four", which they are.
constexpr bool BucketSchemesComeLast() {
    for (int scheme = 1; scheme < SchemeCount; ++scheme)
        if (schemeNames[scheme - 1].bucket && !schemeNames[scheme].bucket) return false;
    return true;
}
static_assert(BucketSchemesComeLast(), "the usage calls the schemes for buckets the last ones");
constexpr const char* countWords[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
static_assert(CountSchemes(FitsBucket) < static_cast<int>(std::size(countWords)));

constexpr void WriteSchemeChoices(TextSink& sink) { AddSchemes(sink, "|", "|", AnyScheme); }
constexpr void WriteSchemeMeaning(TextSink& sink) {
    sink += "replacement scheme, the last ";
    sink += countWords[CountSchemes(FitsBucket)];
    sink += " policies for buckets; also switches the table on";
}
constexpr auto schemeChoices = ConstantText<WriteSchemeChoices>();
constexpr auto schemeMeaning = ConstantText<WriteSchemeMeaning>();

// Limits of the option values, one line of name=value pairs, then the scheme
// names, all of them and those for each organisation of the table, so that
// tools driving the engine check a request against the engine itself.
[[noreturn]] void PrintLimitsAndEnd() {
    printf("limits: ttBits_min_1=%d ttBits_min_2=%d ttBits_max=%d entry_bytes=%d depth_max=%d nodes_max=%u "
           "keepPly_max=%u\n",
           MinTtBits, MinTtBits + 1, MaxTtBits, TtEntryBytes, MaxDepth, MaxNodeLimit, MaxKeepPly);
    printf("schemes: %s\n", SchemeList(" ", " ").c_str());
    printf("level_schemes: %s\n", SchemeList(" ", " ", FitsLevels).c_str());
    printf("bucket_schemes: %s\n", SchemeList(" ", " ", FitsBucket).c_str());
    EndProgram();
}

// "ERROR: <what> expected after '<option>'" ends the program.
[[noreturn]] void ExpectedError(const char* what, const char* option) {
    printf("ERROR: %s expected after '%s'\n", what, option);
    EndProgram();
}

// A missing argument counts as one that begins with "-".
bool LooksLikeOption(const char* argument) { return argument == nullptr || argument[0] == '-'; }

// The argument, or the error naming `what` when it is missing or looks like an option.
const char* RequireArgument(const char* option, const char* argument, const char* what) {
    if (LooksLikeOption(argument)) ExpectedError(what, option);
    return argument;
}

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

uint32_t RequireNumber(const char* option, const char* argument, const char* what) {
    return ReadNumber(RequireArgument(option, argument, what));
}

uint8_t ReadOnOff(const char* option, const char* argument) {
    if (argument != nullptr && strcmp(argument, "0") == 0) return 0;
    if (argument != nullptr && strcmp(argument, "1") == 0) return 1;
    ExpectedError("0 or 1", option);
}

// Both errors keep their line as it always was (the bad word names the five
// classic schemes only) and add one that names every scheme.
void ReadScheme(const char* option, const char* argument) {
    if (LooksLikeOption(argument)) {
        printf("ERROR: string expected after '%s'\n", option);
    } else {
        settings.transpo = 1;
        for (int scheme = 0; scheme < SchemeCount; ++scheme) {
            if (strcmp(argument, schemeNames[scheme].option) == 0) {
                settings.keepMethod = static_cast<uint8_t>(scheme);
                return;
            }
        }
        printf("ERROR: ");
        for (int scheme = 0; scheme < ClassicSchemeCount; ++scheme) {
            const char* separator = scheme == 0 ? "" : (scheme == ClassicSchemeCount - 1 ? " or " : ", ");
            printf("%s'%s'", separator, schemeNames[scheme].option);
        }
        printf(" expected after '%s'\n", option);
    }
    printf("The schemes are '%s'.\n", SchemeList("', '", "' and '").c_str());
    EndProgram();
}

void ReadFile(const char*, const char* argument) { LoadGame(argument == nullptr ? "" : argument); }

void ReadTest(const char* option, const char* argument) {
    settings.testMove = static_cast<int16_t>(RequireNumber(option, argument, "move number"));
    protocol.testMode = 1;
    protocol.runProtocol = 0;
}

void ReadColor(const char* option, const char* argument) {
    RequireArgument(option, argument, "color");
    if (strcmp(argument, "white") == 0) {
        settings.testColor = White;
    } else if (strcmp(argument, "black") == 0) {
        settings.testColor = Black;
    } else {
        ExpectedError("'white' or 'black'", option);
    }
    protocol.runProtocol = 0;
}

// Saturated at the largest 16-bit depth: a huge number must not wrap into
// "not given" or a negative depth.
void ReadDepth(const char* option, const char* argument) {
    uint32_t depth = RequireNumber(option, argument, "ply number");
    settings.testDepth = static_cast<int16_t>(depth > INT16_MAX ? INT16_MAX : depth);
    protocol.runProtocol = 0;
}

void ReadNodes(const char* option, const char* argument) {
    settings.maxNodes = static_cast<int32_t>(RequireNumber(option, argument, "node number"));
    protocol.runProtocol = 0;
}

void ReadTime(const char*, const char*) {
    printf("Sorry, option '-time' is not yet implemented\n");
    protocol.runProtocol = 0;
}

void ReadTtBits(const char* option, const char* argument) {
    settings.nrTtBits = static_cast<uint8_t>(RequireNumber(option, argument, "number of bits"));
    settings.tableSizeGiven = true;
}

void ReadKeepPly(const char* option, const char* argument) {
    settings.keepPly = static_cast<uint16_t>(RequireNumber(option, argument, "number"));
}

void ReadTable(const char* option, const char* argument) {
    RequireArgument(option, argument, "string");
    if (strcmp(argument, "1") == 0) {
        settings.twoLevelTable = 0;
    } else if (strcmp(argument, "2") == 0) {
        settings.twoLevelTable = 1;
    } else {
        ExpectedError("'1' or '2'", option);
    }
}

void ReadBucket(const char* option, const char* argument) {
    for (int size = 1; size <= MaxBucket; size *= 2) {
        if (argument != nullptr && strcmp(argument, std::to_string(size).c_str()) == 0) {
            settings.bucketSize = static_cast<uint8_t>(size);
            return;
        }
    }
    ExpectedError("'1', '2', '4' or '8'", option);
}

void ReadCheckBits(const char* option, const char* argument) {
    const uint32_t bits = RequireNumber(option, argument, "number of bits from 0 to 64");
    if (bits > MaxCheckBits) ExpectedError("number of bits from 0 to 64", option);
    settings.checkBits = static_cast<uint8_t>(bits);
}

void ReadAgeWeight(const char* option, const char* argument) {
    const uint32_t weight = RequireNumber(option, argument, "number");
    settings.ageWeight = static_cast<uint16_t>(weight > UINT16_MAX ? UINT16_MAX : weight);
}

void ReadDebugDepth(const char* option, const char* argument) {
    settings.debugDepth = static_cast<uint16_t>(RequireNumber(option, argument, "number"));
}

void ReadLimits(const char* option, const char* argument) {
    if (ReadOnOff(option, argument)) PrintLimitsAndEnd();
}

// The UCI mode is main's to start (UciProtocolAsked); for the settings it is
// neither of the WinBoard protocol's modes. The error keeps its line as it
// always was and adds one that names every protocol.
void ReadProtocol(const char* option, const char* argument) {
    if (argument != nullptr && strcmp(argument, "standard") == 0) {
        protocol.standardProtocol = 1;
    } else if (argument != nullptr && (strcmp(argument, "winboard") == 0 || strcmp(argument, "uci") == 0)) {
        protocol.standardProtocol = 0;
    } else {
        printf("ERROR: 'winboard' or 'standard' expected after '%s'\n", option);
        printf("The protocols are 'winboard', 'standard' and 'uci'.\n");
        EndProgram();
    }
}

// An on/off setting: the argument must be 0 or 1.
template <uint8_t Settings::*setting>
void ReadFlag(const char* option, const char* argument) {
    settings.*setting = ReadOnOff(option, argument);
}

// Every option the command line accepts, in the order the usage lists them,
// with the function that reads its argument (nullptr when the option was the
// last word) and its line in the usage. ApplyOption refuses a name that is not
// here, so an option cannot be added without its line in the usage. The
// default is read from the setting itself when the usage is printed, before
// any option has changed it; an option without one has none.
struct Option {
    const char* name;
    void (*read)(const char* option, const char* argument);
    const char* argument;
    const char* meaning;
    std::string (*defaultText)();
};

std::string Number(long value) { return std::to_string(value); }

const Option options[] = {
    {"-transpos", ReadFlag<&Settings::transpo>, "0|1", "use the transposition table",
     [] { return Number(settings.transpo); }},
    {"-ttBits", ReadTtBits, "bits", "table of 2^(bits mod 32) entries of 20 bytes",
     [] { return Number(settings.nrTtBits) + ", 2^" + Number(TtAllocatedBits(settings.nrTtBits)) + " entries"; }},
    {"-table", ReadTable, "1|2", "one- or two-level table", [] { return Number(settings.twoLevelTable ? 2 : 1); }},
    {"-scheme", ReadScheme, schemeChoices.data(), schemeMeaning.data(),
     [] { return std::string(schemeNames[settings.keepMethod].option); }},
    {"-bucket", ReadBucket, "1|2|4|8", "entries per bucket of a one-level table, -ttBits still counting entries",
     [] { return Number(settings.bucketSize); }},
    {"-ageWeight", ReadAgeWeight, "k", "agedDepth values an entry at its depth less k times its age in searches",
     [] { return Number(settings.ageWeight); }},
    {"-checkBits", ReadCheckBits, "bits", "keep this many verification bits and count the false hits",
     [] { return std::string("all, no count"); }},
    {"-keepPly", ReadKeepPly, "plies", "entries older than this count as stale",
     [] { return Number(settings.keepPly); }},
    {"-ttValue", ReadFlag<&Settings::ttValue>, "0|1", "use the values stored in the table",
     [] { return Number(settings.ttValue); }},
    {"-ttMove", ReadFlag<&Settings::ttMove>, "0|1", "try the stored moves first",
     [] { return Number(settings.ttMove); }},
    {"-timeStamp", ReadFlag<&Settings::timeStamp>, "0|1", "time-stamp entries instead of ageing the table",
     [] { return Number(settings.timeStamp); }},
    {"-flag", ReadFlag<&Settings::useFlag>, "0|1", "exact entries displace bounds in a one-level table",
     [] { return Number(settings.useFlag); }},
    {"-refs", ReadFlag<&Settings::ref>, "0|1", "try the refutation line of the previous iteration first",
     [] { return Number(settings.ref); }},
    {"-tableStats", ReadFlag<&Settings::tableStats>, "0|1", "print a line of the table's counts after each search",
     [] { return Number(settings.tableStats); }},
    {"-searchTime", ReadFlag<&Settings::searchTime>, "0|1",
     "print the CPU time of each search of a test run or one-shot search", [] { return Number(settings.searchTime); }},
    {"-file", ReadFile, "name", "load the game games/name", [] { return std::string("none"); }},
    {"-test", ReadTest, "move", "replay the loaded game from this move on, searching every position of the colour",
     [] { return std::string("none"); }},
    {"-color", ReadColor, "white|black", "colour searched by a test run or one-shot search",
     [] { return std::string("black"); }},
    {"-depth", ReadDepth, "plies", "search depth of a test run or one-shot search",
     [] { return Number(DefaultTestDepth) + ", " + Number(MaxDepth) + " with only -nodes"; }},
    {"-nodes", ReadNodes, "count", "node limit of every search", [] { return std::string("none"); }},
    {"-debugDepth", ReadDebugDepth, "plies", "trace the search down to this depth",
     [] { return Number(settings.debugDepth); }},
    {"-time", ReadTime, "anything", "not implemented: reported, then a one-shot search",
     [] { return std::string("none"); }},
    {"-protocol", ReadProtocol, "winboard|standard|uci",
     "standard: protocol version 2 as today's GUIs speak it (coordinate moves, setboard, ping, thinking only "
     "after post, every other line a # comment, a clock that budgets each move); uci: the UCI protocol, every "
     "other line an info string; also started by the name velmora-uci",
     [] { return std::string(protocol.standardProtocol ? "standard" : "winboard"); }},
    {"-limits", ReadLimits, "0|1", "print the accepted ranges of the option values and end",
     [] { return std::string("0"); }},
    {"-help", nullptr, "", "this usage, before anything else; also --help", nullptr},  // main handles it
};

bool SameLetter(char a, char b) {
    return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
}

// Edit distance (insertions, deletions, substitutions), ignoring case.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t substitution = diagonal + (SameLetter(a[i - 1], b[j - 1]) ? 0 : 1);
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, substitution});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

// How far a word is from an option's name (both without the dash): the edit
// distance ignoring case, and at most 1 when the word begins the name.
size_t Distance(std::string_view word, std::string_view name) {
    const size_t edits = EditDistance(word, name);
    const bool begins = word.size() >= 2 && word.size() < name.size() &&
                        std::equal(word.begin(), word.end(), name.begin(), SameLetter);
    return begins ? std::min<size_t>(edits, 1) : edits;
}

// The line after an unknown option's error: the known options nearest to it,
// read as a newcomer may have meant it (any case, "--name", "-name=value",
// no dash, cut short), then where to find them all.
void SuggestOptions(std::string_view name) {
    std::string_view value;
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
    }
    while (name.starts_with('-')) name.remove_prefix(1);
    std::vector<const char*> nearest;
    size_t best = std::max<size_t>(1, name.size() / 3);  // farther than this is no likely slip
    for (const Option& option : options) {
        const size_t distance = Distance(name, option.name + 1);
        if (distance < best) nearest.clear();
        if (distance <= best) {
            best = distance;
            nearest.push_back(option.name);
        }
    }
    std::string text;
    for (size_t i = 0; i < nearest.size(); ++i) {
        text += i == 0 ? "Did you mean '" : (i + 1 == nearest.size() ? " or '" : ", '");
        text += nearest[i];
        if (!value.empty()) text += " " + std::string(value);
        text += "'";
    }
    printf("%s%s'velmora -help' lists every option.\n", text.c_str(), text.empty() ? "" : "? ");
}

void ApplyOption(const char* name, const char* argument) {
    for (const Option& option : options) {
        if (strcmp(name, option.name) == 0) {
            if (option.read != nullptr) option.read(name, argument);
            return;
        }
    }
    printf("ERROR: unknown argument '%s'\n", name);
    SuggestOptions(name);
    EndProgram();
}

// A bucket table has no levels. A scheme names the organisations it works
// with (schemeNames): the classic ones choose between two entries only, most
// policies need a bucket to choose within.
void CheckOrganisation() {
    const SchemeInfo& scheme = schemeNames[settings.keepMethod];
    if (settings.bucketSize > 1) {
        settings.twoLevelTable = 0;
        if (!scheme.bucket) {
            printf("ERROR: a bucket needs the scheme '%s'\n", SchemeList("', '", "' or '", FitsBucket).c_str());
            EndProgram();
        }
    } else if (!scheme.levels) {
        const bool several = CountSchemes(NeedsBucket) > 1;
        printf("ERROR: the scheme%s '%s' need%s '-bucket 2', '4' or '8'\n", several ? "s" : "",
               SchemeList("', '", "' and '", NeedsBucket).c_str(), several ? "" : "s");
        EndProgram();
    }
}

void PrintChosenValues() {
    printf("Choosing default transpo %d\n", settings.transpo);
    printf("Choosing default ref %d\n", settings.ref);
    printf("Choosing default nrTtBits %d\n", settings.nrTtBits);
    printf("Choosing default twoLevelTable %d\n", settings.twoLevelTable);
    printf("Choosing default ttValue %d\n", settings.ttValue);
    printf("Choosing default ttMove %d\n", settings.ttMove);
    printf("Choosing default timeStamp %d\n", settings.timeStamp);
    printf("Choosing default useFlag %d\n", settings.useFlag);
}

void PrintSettings() {
    printf("\nSettings\n");
    printf("--------\n");
    printf("Refutation table   : %s\n", FlagName(settings.ref));
    printf("Transposition table: %s\n", FlagName(settings.transpo));
    if (!settings.transpo) return;
    printf("\nClearing entries with age %d ply\n", settings.keepPly + 1);
    printf("Keepmethod   : %s\n", SchemeName(settings.keepMethod));
    printf("TwoLevelTable: %s\n", FlagName(settings.twoLevelTable));
    if (settings.bucketSize > 1) printf("Bucket       : %d entries\n", settings.bucketSize);
    if (settings.keepMethod == SchemeAgedDepth) printf("AgeWeight    : %d\n", settings.ageWeight);
    if (settings.checkBits != NoCheckBits) printf("CheckBits    : %d\n", settings.checkBits);
    printf("UseTtValue   : %s\n", FlagName(settings.ttValue));
    printf("UseTtMove    : %s\n", FlagName(settings.ttMove));
    printf("useFlag      : %s\n", FlagName(settings.useFlag));
    printf("timeStamp    : %s\n", FlagName(settings.timeStamp));
}

// Sizes are taken modulo 32 as everywhere in the table, but computed in 64
// bits. Refused: tables too large to index (before anything is allocated),
// and index widths below 7 once a two-level table has given up one bit —
// also when the modulo makes a large nrTtBits stand for a tiny table.
void AllocateTable() {
    const int allocatedBits = TtAllocatedBits(settings.nrTtBits);
    uint64_t entries = uint64_t{1} << allocatedBits;
    printf("Initializing transposition table (%lu entries * %d)", static_cast<unsigned long>(entries), TtEntryBytes);
    printf(" --> %lu bytes", static_cast<unsigned long>(entries * TtEntryBytes));
    fflush(stdout);
    if (allocatedBits > MaxTtBits) {
        printf("\n\nERROR: a table of 2^%d entries is too large (at most 2^%d).\n", allocatedBits, MaxTtBits);
        EndProgram();
    }
    // The setting less the second level's bit or the bucket's bits, in the
    // setting's own byte.
    const int shared = settings.twoLevelTable + BucketShift(settings.bucketSize);
    const uint8_t indexSetting = static_cast<uint8_t>(settings.nrTtBits - shared);
    if (indexSetting < MinTtBits) {
        printf("\n\nERROR: nrTtBits must be at least %d.\n", MinTtBits);
        EndProgram();
    }
    if (allocatedBits - shared < MinTtBits) {
        printf("\n\nERROR: nrTtBits modulo %d must be at least %d.\n", TtSizeModulus, MinTtBits + shared);
        EndProgram();
    }
    if (!transpositionTable.Allocate(ChosenTableSettings())) OutOfMemory();
    printf("\n");
}

void PrintTestSettings() {
    if (settings.testDepth == -1) {
        if (settings.maxNodes == -1) {
            settings.testDepth = DefaultTestDepth;
            printf("\nChoosing default depth %d", settings.testDepth);
        } else {
            settings.testDepth = MaxDepth;
        }
    }
    if (settings.testColor == -1) {
        settings.testColor = Black;
        printf("\nChoosing default color %s", ColourName(settings.testColor));
    }
    printf("\n");
    printf("\nTest settings\n");
    printf("-------------\n");
    printf("search with depth            : %d\n", settings.testDepth);
    printf("search with color            : %s\n", ColourName(settings.testColor));
    printf("search with max. number nodes: %d\n", settings.maxNodes);
    printf("----------------------------------------------------------------\n");
}

// One search of the current position for the chosen colour; the last game
// move is taken back when the other side is to move.
void SearchOnce() {
    if (settings.testColor != sideToMove) {
        if (ply == 0) {
            printf("ERROR: cannot search for '%s'\n", ColourName(settings.testColor));
            EndProgram();
        }
        printf("Undoing last move\n");
        UnmakeMove();
    }
    Move move{};
    int16_t score = 0;
    SearchTimed(DepthForSearch(settings.testDepth), move, score);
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
    for (const Option& option : options) {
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

namespace {

// The argument of the last -protocol, or an empty text.
std::string ProtocolAsked(int argc, char** argv) {
    std::string asked;
    WalkOptions(argc, argv, [&asked](const char* name, const char* argument) {
        if (strcmp(name, "-protocol") == 0 && argument != nullptr) asked = argument;
    });
    return asked;
}

}  // namespace

bool StandardProtocolAsked(int argc, char** argv) { return ProtocolAsked(argc, argv) == "standard"; }

bool UciProtocolAsked(int argc, char** argv) { return ProtocolAsked(argc, argv) == "uci"; }

std::vector<char*> ArgumentsOfProgramName(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
    const char* name = argc == 0 ? "" : slash != nullptr ? slash + 1 : argv[0];
    // The option walk only reads the words it is given.
    if (strcmp(name, "velmora-uci") == 0)
        arguments.insert(arguments.begin() + 1, {const_cast<char*>("-protocol"), const_cast<char*>("uci")});
    if (strcmp(name, "velmora-standard") == 0)
        arguments.insert(arguments.begin() + 1, {const_cast<char*>("-protocol"), const_cast<char*>("standard")});
    arguments.push_back(nullptr);
    return arguments;
}

bool TableSizeGiven() { return settings.tableSizeGiven; }

uint64_t TableEntryBytes(const TableSettings& settings) {
    return TtEntryBytes + (settings.verificationBits == NoCheckBits ? 0 : sizeof(uint64_t));
}

uint32_t TableBitsForMegabytes(uint64_t megabytes, const TableSettings& settings) {
    const uint64_t entries = (megabytes << 20) / TableEntryBytes(settings);
    uint32_t bits = 0;
    while (bits < MaxTtBits && (uint64_t{2} << bits) <= entries) ++bits;
    return bits;
}

TableSettings ChosenTableSettings() {
    TableSettings table;
    table.sizeBits = settings.nrTtBits;
    table.twoLevels = settings.twoLevelTable != 0;
    table.bucket = settings.bucketSize;
    table.scheme = settings.keepMethod;
    table.keepPly = settings.keepPly;
    table.ageWeight = settings.ageWeight;
    table.verificationBits = settings.checkBits;
    table.timeStamps = settings.timeStamp != 0;
    table.exactDisplacesBound = settings.useFlag != 0;
    return table;
}

bool RunCommandLine(int argc, char** argv) {
    settings = Settings{};
    protocol.testMode = 0;
    protocol.standardProtocol = 0;
    WalkOptions(argc, argv, ApplyOption);
    if (settings.transpo) CheckOrganisation();

    PrintChosenValues();
    PrintSettings();
    if (settings.transpo) AllocateTable();
    if (protocol.runProtocol) return true;

    PrintTestSettings();
    if (protocol.testMode) {
        RunTest(settings.testMove, settings.testColor, settings.testDepth);
    } else {
        SearchOnce();
    }
    return false;
}
