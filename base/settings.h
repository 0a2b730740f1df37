// Settings chosen on the command line and the flags the protocol driver
// shares with the search and the move text.
#pragma once

#include <cstdint>

// Replacement schemes (keepMethod).
constexpr uint8_t SchemeNew = 0;
constexpr uint8_t SchemeOld = 1;
constexpr uint8_t SchemeDeep = 2;
constexpr uint8_t SchemeBig1 = 3;
constexpr uint8_t SchemeBigAll = 4;

constexpr int MaxDepth = 30;

// The search takes its depth as a signed byte. Depths above MaxDepth (and
// negative ones, which only a wrapped huge number can give) become MaxDepth
// before that conversion, so that 200 cannot turn into a negative depth.
constexpr int8_t DepthForSearch(int depth) {
    return static_cast<int8_t>(depth < 0 || depth > MaxDepth ? MaxDepth : depth);
}
constexpr const char* versionString = "1.0wb KT";

extern uint8_t transpo;
extern uint8_t ref;
extern uint8_t nrTtBits;
extern uint8_t twoLevelTable;
extern uint8_t ttValue;
extern uint8_t ttMove;
extern uint8_t timeStamp;
extern uint8_t useFlag;
extern uint16_t keepPly;
extern uint8_t keepMethod;
extern uint16_t debugDepth;
extern int32_t maxNodes;
extern uint8_t testMode;
extern uint8_t runProtocol;

extern uint8_t engineSide;
extern uint8_t forceMode;
extern uint8_t newGameFlag;
extern uint8_t postThinking;
extern uint8_t moveNow;

void SetDefaultSettings();  // every Settings field to its start value

// Printed names: colours 0-1, schemes 2-6, on/off 7-8.
extern const char* const names[9];
constexpr const char* ColourName(int colour) { return colour ? "WTM" : "BTM"; }
const char* SchemeName(int scheme);
const char* FlagName(int flag);
