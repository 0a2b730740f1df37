#include "base/settings.h"

uint8_t transpo = 1;
uint8_t ref = 1;
uint8_t nrTtBits = 49;
uint8_t twoLevelTable = 1;
uint8_t ttValue = 1;
uint8_t ttMove = 1;
uint8_t timeStamp = 1;
uint8_t useFlag = 1;
uint16_t keepPly = 180;
uint8_t keepMethod = SchemeBigAll;
uint16_t debugDepth = 0;
int32_t maxNodes = -1;
uint8_t testMode = 0;
uint8_t runProtocol = 1;

uint8_t engineSide = 0;
uint8_t forceMode = 0;
uint8_t newGameFlag = 0;
uint8_t postThinking = 1;
uint8_t moveNow = 0;

const char* const names[9] = {"BTM", "WTM", "New", "Old", "Deep", "Big1", "BigAll", "False", "True"};

constexpr int SchemeNameBase = 2;
constexpr int FlagNameBase = 7;

// runProtocol is left alone: main sets it just before the options are read.
void SetDefaultSettings() {
    transpo = 1;
    ref = 1;
    nrTtBits = 49;
    twoLevelTable = 1;
    ttValue = 1;
    ttMove = 1;
    timeStamp = 1;
    useFlag = 1;
    keepPly = 180;
    keepMethod = SchemeBigAll;
    debugDepth = 0;
    maxNodes = -1;
    testMode = 0;
}

const char* SchemeName(int scheme) { return names[SchemeNameBase + scheme]; }

const char* FlagName(int flag) { return names[FlagNameBase + (flag != 0)]; }
