#include "base/searchstate.h"

uint16_t startPly;
uint8_t stopSearch;
uint32_t nodeCount;
uint32_t nodeBase;
uint32_t interiorCount;
uint32_t leafCount;
uint32_t quiesCount;
uint32_t illegalTtMoves;
TableCounts ttCounts;
std::optional<uint32_t> nodeLimit;
bool (*searchPoll)() = nullptr;

// startPly and stopSearch are left to the driver: a depth-0 search keeps the
// previous startPly, and a "move now" decides the initial stopSearch.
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
// limit.
bool NodeLimitReached() {
    if (searchPoll != nullptr && searchPoll()) {
        stopSearch = 1;
        return true;
    }
    if (!nodeLimit || nodeCount - nodeBase < *nodeLimit) return false;
    stopSearch = 1;
    return true;
}
