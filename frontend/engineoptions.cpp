/*
 * Reads table settings sent by the GUI, checks them as a whole and replaces the live transposition
 * table when they are possible. Each change starts from a copy of the settings in force and ends
 * in RemakeTable, so a refused request never reaches the table. An option is checked through
 * Problem, which adds the wording and one rule of its own to FitOf; a memory size is instead
 * raised to the least the other settings allow. The switches ttValue and ttMove go to the global
 * settings and leave the table alone.
 */
#include "frontend/engineoptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/settings.h"
#include "frontend/options.h"
#include "frontend/output.h"
#include "table/ttable.h"

namespace {

constexpr int Levels[] = {1, 2};
constexpr int Buckets[] = {1, 2, 4, 8};
// keepPly is stored in 16 bits, so a larger number has to be refused before the cast: 65536 would
// become 0.
constexpr long MaxKeepPlyOption = UINT16_MAX;

// The index of a table with these settings: the allocation's bits less the
// second level's bit and the bucket's bits.
int IndexBits(const TableSettings& table) {
    return TtAllocatedBits(table.sizeBits) - (table.twoLevels ? 1 : 0) - BucketShift(table.bucket);
}

// Why the table cannot have these settings; empty when it can.
std::string Problem(const TableSettings& table) {
    // FitOf does not look at this combination, so it has to be tested here, before the switch can
    // report a fit.
    if (table.bucket > 1 && table.twoLevels) return "a bucket table has one level";
    switch (FitOf(table)) {
        case TableFit::BucketNeedsScheme:
            return "a bucket needs the scheme 'shallowest', 'smallest', 'agedDepth' or 'alwaysDepth'";
        case TableFit::SchemeNeedsBucket:
            return "the schemes 'shallowest', 'smallest' and 'alwaysDepth' need a bucket of 2, 4 or 8";
        case TableFit::TooLarge: return "at most 2^" + std::to_string(MaxTtBits) + " entries";
        case TableFit::TooSmall:
            // The size itself cancels out, leaving MinTtBits plus the bits taken by the second
            // level and the bucket, the same minimum that SetMemory computes.
            return "at least 2^" + std::to_string(MinTtBits + TtAllocatedBits(table.sizeBits) - IndexBits(table)) +
                   " entries with these levels and buckets";
        case TableFit::Fits: break;
    }
    return "";
}

void PrintNewTable() {
    printf("New transposition table: %lu entries of %d bytes\n",
           static_cast<unsigned long>(transpositionTable.EntryCount()), static_cast<int>(sizeof(TtEntry)));
}

// A whole number from 0 up, with nothing after it.
bool ReadCount(const char* text, long& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale ERANGE would refuse a good
    // number. Empty text leaves end at text and is refused as well.
    errno = 0;
    value = strtol(text, &end, 10);
    return end != text && *end == '\0' && errno != ERANGE && value >= 0;
}

int SchemeNamed(const std::string& name) {
    for (int scheme = 0; scheme < SchemeCount; ++scheme)
        if (name == schemeNames[scheme].option) return scheme;
    return -1;
}

// A combo's choices, the one in force marked with "*".
template <typename Choices, typename Name>
std::string Combo(const Choices& choices, int current, Name name) {
    // With the bucket sizes and a current value of 4 the result is "1 /// 2 /// *4 /// 8".
    std::string text;
    for (int choice : choices) {
        if (!text.empty()) text += " /// ";
        if (choice == current) text += "*";
        text += name(choice);
    }
    return text;
}

}  // namespace

TableFit FitOf(const TableSettings& table) {
    // The index is not checked here: callers must pass a scheme from 0 to SchemeCount - 1.
    const SchemeInfo& scheme = schemeNames[table.scheme];
    if (table.bucket > 1 && !scheme.bucket) return TableFit::BucketNeedsScheme;
    if (table.bucket == 1 && !scheme.levels) return TableFit::SchemeNeedsBucket;
    if (TtAllocatedBits(table.sizeBits) > MaxTtBits) return TableFit::TooLarge;
    if (IndexBits(table) < MinTtBits) return TableFit::TooSmall;
    return TableFit::Fits;
}

bool RemakeTable(const TableSettings& table) {
    // A copy rather than a reference, so that the settings in force before the attempt are still
    // at hand if Allocate fails.
    const TableSettings old = transpositionTable.Settings();
    if (transpositionTable.Allocate(table)) return true;
    printf("ERROR: no memory for a table of 2^%d entries; the table stays as it was\n",
           TtAllocatedBits(table.sizeBits));
    if (!transpositionTable.Allocate(old)) OutOfMemory();
    return false;
}

void PrintOptionFeatures() {
    const TableSettings& table = transpositionTable.Settings();
    int schemes[SchemeCount];
    // Combo walks integers, so the schemes are passed as indices and turned into their option
    // names by the lambda below.
    for (int scheme = 0; scheme < SchemeCount; ++scheme) schemes[scheme] = scheme;
    ProtocolLine("feature option=\"ttBits -spin %d %d %d\"\n", TtAllocatedBits(table.sizeBits), MinTtBits, MaxTtBits);
    ProtocolLine("feature option=\"table -combo %s\"\n",
                 Combo(Levels, table.twoLevels ? 2 : 1, [](int levels) { return std::to_string(levels); }).c_str());
    ProtocolLine("feature option=\"scheme -combo %s\"\n",
                 Combo(schemes, table.scheme, [](int scheme) { return std::string(schemeNames[scheme].option); })
                     .c_str());
    ProtocolLine("feature option=\"bucket -combo %s\"\n",
                 Combo(Buckets, table.bucket, [](int size) { return std::to_string(size); }).c_str());
    ProtocolLine("feature option=\"keepPly -spin %d 0 %ld\"\n", table.keepPly, MaxKeepPlyOption);
    ProtocolLine("feature option=\"ttValue -check %d\"\n", settings.ttValue);
    ProtocolLine("feature option=\"ttMove -check %d\"\n", settings.ttMove);
}

void SetMemory(const char* argument) {
    long megabytes = 0;
    if (!ReadCount(argument, megabytes)) {
        printf("ERROR: megabytes expected after 'memory'\n");
        return;
    }
    if (TableSizeGiven()) {
        printf("memory %ld ignored: -ttBits %d on the command line sets the table's size\n", megabytes, settings.nrTtBits);
        return;
    }
    TableSettings table = transpositionTable.Settings();
    // The smallest table these levels and buckets allow, when none fits.
    const int least = MinTtBits + (table.twoLevels ? 1 : 0) + BucketShift(table.bucket);
    // Far more than the largest table needs, and no overflow in bytes.
    constexpr long MostMegabytes = 1L << 30;
    const uint64_t asked = static_cast<uint64_t>(std::min(megabytes, MostMegabytes));
    // A request below the minimum is raised to it, so the table may then take more memory than was
    // asked for.
    const int bits = std::max(least, static_cast<int>(TableBitsForMegabytes(asked, table)));
    table.sizeBits = static_cast<uint32_t>(bits);
    // Remaking would empty the table, so an unchanged size returns first, with the entries kept
    // and nothing printed.
    if (TtAllocatedBits(transpositionTable.Settings().sizeBits) == bits) return;  // the size it has
    if (RemakeTable(table)) PrintNewTable();
}

void SetEngineOption(const char* argument) {
    const char* equals = strchr(argument, '=');
    const std::string name = equals == nullptr ? argument : std::string(argument, equals);
    const std::string value = equals == nullptr ? "" : equals + 1;
    TableSettings table = transpositionTable.Settings();
    long number = 0;
    // Without "=" the value is empty and this is false, so a numeric option sent without a value
    // ends as a bad option.
    const bool isNumber = ReadCount(value.c_str(), number);
    bool tableOption = true;
    // Just the upper limit is tested here; a size that is too small is left to Problem, since the
    // minimum depends on the levels and the bucket.
    if (name == "ttBits" && isNumber && number <= MaxTtBits) {
        table.sizeBits = static_cast<uint32_t>(number);
    } else if (name == "table" && (value == "1" || value == "2")) {
        table.twoLevels = value == "2";
    } else if (name == "scheme" && SchemeNamed(value) >= 0) {
        table.scheme = static_cast<uint8_t>(SchemeNamed(value));
    } else if (name == "bucket" && isNumber && (number == 1 || number == 2 || number == 4 || number == 8)) {
        table.bucket = static_cast<int>(number);
        if (table.bucket > 1) table.twoLevels = false;  // as -bucket does
    } else if (name == "keepPly" && isNumber && number <= MaxKeepPlyOption) {
        table.keepPly = static_cast<uint16_t>(number);
    } else if ((name == "ttValue" || name == "ttMove") && (value == "0" || value == "1")) {
        (name == "ttValue" ? settings.ttValue : settings.ttMove) = static_cast<uint8_t>(value == "1");
        tableOption = false;
    } else {
        ProtocolLine("Error (bad option): %s\n", argument);
        return;
    }
    if (!tableOption) return;
    // The combination is judged after each single option, so their order matters: with a bucket of
    // 4 in force, "table=2" is refused until "bucket=1" has been accepted, and that in turn needs
    // a scheme that works without a bucket.
    if (const std::string problem = Problem(table); !problem.empty()) {
        ProtocolLine("Error (bad option): %s\n", argument);
        printf("%s; the table stays as it was\n", problem.c_str());
        return;
    }
    if (RemakeTable(table)) PrintNewTable();
}
