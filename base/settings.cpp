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
uint8_t searchTime = DefaultSearchTime;
uint8_t bucketSize = DefaultBucket;
uint8_t checkBits = DefaultCheckBits;
uint16_t ageWeight = DefaultAgeWeight;
uint16_t debugDepth = DefaultDebugDepth;
int32_t maxNodes = NoNodeLimit;

void SetDefaultSettings() {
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
    searchTime = DefaultSearchTime;
    bucketSize = DefaultBucket;
    checkBits = DefaultCheckBits;
    ageWeight = DefaultAgeWeight;
    debugDepth = DefaultDebugDepth;
    maxNodes = NoNodeLimit;
}

const char* SchemeName(int scheme) {
    assert(scheme >= 0 && scheme < SchemeCount);
    return schemeNames[scheme].printed;
}
