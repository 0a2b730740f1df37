#include "base/searchstate.h"

#include "base/settings.h"

uint16_t startPly;
uint8_t stopSearch;
uint32_t nodeCount;
uint32_t nodeBase;
uint32_t interiorCount;
uint32_t leafCount;
uint32_t quiesCount;
uint32_t illegalTtMoves;
TableCounts ttCounts;
bool (*searchPoll)() = nullptr;

// startPly and stopSearch are left to the driver: a depth-0 search keeps the
// previous startPly, and moveNow decides the initial stopSearch.
void ResetSearchCounters() {
    quiesCount = 0;
    leafCount = 0;
    interiorCount = 0;
    nodeBase = 0;
    nodeCount = 0;
    illegalTtMoves = 0;
    ttCounts = TableCounts{};
}

// Nodes credited by the BigAll accounting (nodeBase) do not count against the
// limit. The difference is compared unsigned, as the limit is never negative
// once it is set.
bool NodeLimitReached() {
    if (searchPoll != nullptr && searchPoll()) {
        stopSearch = 1;
        return true;
    }
    if (maxNodes == -1 || nodeCount - nodeBase < static_cast<uint32_t>(maxNodes)) return false;
    stopSearch = 1;
    return true;
}
