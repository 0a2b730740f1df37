// Settings chosen on the command line.
#pragma once

#include <cstdint>

// Replacement schemes (keepMethod), in the order of schemeNames; a scheme's
// choice is its case in TranspositionTable::ChooseLoser.
constexpr uint8_t SchemeNew = 0;
constexpr uint8_t SchemeOld = 1;
constexpr uint8_t SchemeDeep = 2;
constexpr uint8_t SchemeBig1 = 3;
constexpr uint8_t SchemeBigAll = 4;
constexpr int ClassicSchemeCount = 5;
// Policies: the entry of a bucket that gives way is the least valuable by
// depth, by subtree count, by depth less ageWeight times its age in
// searches, or, for AlwaysDepth, the last one unless a depth-preferred other
// is shallower than the new entry. AgedDepth also works with one or two levels.
constexpr uint8_t SchemeShallowest = 5;
constexpr uint8_t SchemeSmallest = 6;
constexpr uint8_t SchemeAgedDepth = 7;
constexpr uint8_t SchemeAlwaysDepth = 8;
constexpr int SchemeCount = 9;

// A scheme's word after -scheme, its printed name and the tables it works
// with: one or two levels (-bucket 1), a bucket (-bucket 2, 4 or 8). The
// usage, the errors and -limits take their lists from here; the schemes
// that work with a bucket come last.
struct SchemeInfo {
    const char* option;
    const char* printed;
    bool levels;
    bool bucket;
};
constexpr SchemeInfo schemeNames[SchemeCount] = {
    {"new", "New", true, false},
    {"old", "Old", true, false},
    {"deep", "Deep", true, false},
    {"big1", "Big1", true, false},
    {"bigAll", "BigAll", true, false},
    {"shallowest", "Shallowest", false, true},
    {"smallest", "Smallest", false, true},
    {"agedDepth", "AgedDepth", true, true},
    {"alwaysDepth", "AlwaysDepth", false, true},
};

// Entries per bucket: 1 is the one- or two-level table; the index of a
// bucket table loses the bucket's log2 bits.
constexpr int MaxBucket = 8;
constexpr int BucketShift(int bucket) { return bucket >= 8 ? 3 : bucket >= 4 ? 2 : bucket >= 2 ? 1 : 0; }
// Verification bits: at most the whole key; NoCheckBits keeps them all
// without a shadow key.
constexpr int MaxCheckBits = 64;
constexpr uint8_t NoCheckBits = 255;

constexpr int MaxDepth = 30;

// The search takes its depth as a signed byte. Depths above MaxDepth (and
// negative ones, which only a wrapped huge number can give) become MaxDepth
// before that conversion, so that 200 cannot turn into a negative depth.
constexpr int8_t DepthForSearch(int depth) {
    return static_cast<int8_t>(depth < 0 || depth > MaxDepth ? MaxDepth : depth);
}
constexpr const char* versionString = "1.0wb KT";

// Start values of the settings, which a fresh Settings holds; the table's
// own settings (table/ttable.h) start from the same.
constexpr uint8_t DefaultTranspo = 1;
constexpr uint8_t DefaultRef = 1;
constexpr uint8_t DefaultNrTtBits = 49;  // taken modulo 32: 2^17 entries
constexpr uint8_t DefaultTwoLevelTable = 1;
constexpr uint8_t DefaultTtValue = 1;
constexpr uint8_t DefaultTtMove = 1;
constexpr uint8_t DefaultTimeStamp = 1;
constexpr uint8_t DefaultUseFlag = 1;
constexpr uint16_t DefaultKeepPly = 180;
constexpr uint8_t DefaultKeepMethod = SchemeBigAll;
constexpr uint8_t DefaultTableStats = 0;
constexpr uint8_t DefaultSearchTime = 0;
constexpr uint8_t DefaultBucket = 1;
constexpr uint8_t DefaultCheckBits = NoCheckBits;
// An entry one search old stands two plies further from the new root, as a
// test run searches every second ply.
constexpr uint16_t DefaultAgeWeight = 2;
constexpr uint16_t DefaultDebugDepth = 0;
constexpr int32_t NoNodeLimit = -1;

// The settings chosen on the command line.
struct Settings {
    uint8_t transpo = DefaultTranspo;  // use the transposition table
    uint8_t ref = DefaultRef;          // try the previous iteration's line first
    uint8_t nrTtBits = DefaultNrTtBits;
    uint8_t twoLevelTable = DefaultTwoLevelTable;
    uint8_t ttValue = DefaultTtValue;  // use the stored values
    uint8_t ttMove = DefaultTtMove;    // try the stored moves first
    uint8_t timeStamp = DefaultTimeStamp;
    uint8_t useFlag = DefaultUseFlag;
    uint16_t keepPly = DefaultKeepPly;
    uint8_t keepMethod = DefaultKeepMethod;
    uint8_t tableStats = DefaultTableStats;  // print the table's counts per search
    uint8_t searchTime = DefaultSearchTime;  // print each test search's own CPU time
    uint8_t bucketSize = DefaultBucket;      // entries per bucket
    uint8_t checkBits = DefaultCheckBits;    // verification bits kept
    uint16_t ageWeight = DefaultAgeWeight;   // k of SchemeAgedDepth
    uint16_t debugDepth = DefaultDebugDepth;
    int32_t maxNodes = NoNodeLimit;
    // The test run or one-shot search: -test, -color and -depth, -1 for a
    // colour or depth not given.
    int16_t testMove = 0;
    int16_t testColor = -1;
    int16_t testDepth = -1;
    bool tableSizeGiven = false;  // -ttBits came
};

// The single instance: the command line writes it (frontend/options.cpp),
// everything else reads it; a fresh Settings brings back the start values.
extern Settings settings;

// Printed names of colours, schemes and on/off flags.
constexpr const char* ColourName(int colour) { return colour ? "WTM" : "BTM"; }
const char* SchemeName(int scheme);
constexpr const char* FlagName(int flag) { return flag ? "True" : "False"; }
