/*
 * Holds the engine's option variables and the driver's flags at their start values, puts the
 * options back to them on request, and gives a replacement scheme's printed name.
 */
#include "base/settings.h"

#include <cassert>

uint8_t transpo = DefaultTranspo;
uint8_t ref = DefaultRef;
uint8_t nrTtBits = DefaultNrTtBits;
uint8_t twoLevelTable = DefaultTwoLevelTable;
uint8_t ttValue = DefaultTtValue;
uint8_t ttMove = DefaultTtMove;
uint8_t timeStamp = DefaultTimeStamp;
uint8_t useFlag = DefaultUseFlag;
uint16_t keepPly = DefaultKeepPly;
uint8_t keepMethod = DefaultKeepMethod;
uint8_t tableStats = DefaultTableStats;
uint8_t bucketSize = DefaultBucket;
uint8_t checkBits = DefaultCheckBits;
uint16_t ageWeight = DefaultAgeWeight;
uint16_t debugDepth = DefaultDebugDepth;
int32_t maxNodes = NoNodeLimit;
uint8_t testMode = 0;
uint8_t runProtocol = 1;
uint8_t standardProtocol = 0;

// SetDefaultSettings leaves these five as they are, so a caller that needs a known state sets them
// itself, as PrepareBenchSearch does with postThinking and moveNow.
uint8_t engineSide = 0;
uint8_t forceMode = 0;
uint8_t newGameFlag = 0;
uint8_t postThinking = 1;
uint8_t moveNow = 0;

// runProtocol is left alone: main sets it just before the options are read.
void SetDefaultSettings() {
    // Only variables change here: a table already allocated keeps its size until TtAllocate is
    // called with the new values.
    transpo = DefaultTranspo;
    ref = DefaultRef;
    nrTtBits = DefaultNrTtBits;
    twoLevelTable = DefaultTwoLevelTable;
    ttValue = DefaultTtValue;
    ttMove = DefaultTtMove;
    timeStamp = DefaultTimeStamp;
    useFlag = DefaultUseFlag;
    keepPly = DefaultKeepPly;
    keepMethod = DefaultKeepMethod;
    tableStats = DefaultTableStats;
    bucketSize = DefaultBucket;
    checkBits = DefaultCheckBits;
    ageWeight = DefaultAgeWeight;
    debugDepth = DefaultDebugDepth;
    maxNodes = NoNodeLimit;
    testMode = 0;
    standardProtocol = 0;
}

// The scheme must be 0 to 8, as it indexes schemeNames directly: 4 gives "BigAll". With NDEBUG the
// assert is gone.
const char* SchemeName(int scheme) {
    assert(scheme >= 0 && scheme < SchemeCount);
    return schemeNames[scheme].printed;
}
