// Search-wide state and counters, zeroed by the driver at every search start.
#pragma once

#include <cstdint>

constexpr int16_t Infinity = 16000;   // window limit, and the value of an abandoned node
constexpr int16_t MateValue = 10000;  // a side mated k plies below the root scores k - 10000
constexpr int16_t MateBound = 9900;   // |value| >= this is a mate value

extern uint16_t startPly;
extern uint8_t stopSearch;
extern uint32_t nodeCount;
extern uint32_t nodeBase;
extern uint32_t interiorCount;
extern uint32_t leafCount;
extern uint32_t quiesCount;
extern uint32_t ttReads;
extern uint32_t ttHits;
extern uint32_t ttWrites;
extern uint32_t ttCollisions;
extern uint32_t illegalTtMoves;

void ResetSearchCounters();
// Applies the node limit after nodeCount was raised; sets stopSearch when reached.
bool NodeLimitReached();
