// The front end's modes and the protocol's state, in one instance that the
// front end alone reads and writes; a search gets what it needs of them in
// its SearchConfig.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "frontend/clock.h"
#include "frontend/protocol.h"
#include "search/driver.h"

// A search that offers no move is not repeated until something it depends
// on changes: the position, the side the engine plays or the depth.
struct HeldSearch {
    bool active = false;
    uint16_t heldPly = 0;
    HashKey heldKey{};
    uint8_t heldSideToMove = 0;
    uint8_t heldEngineSide = 0;
    int16_t heldDepth = 0;

    void Hold(int16_t depth);
    bool Holds(int16_t depth) const;
};

// The game the protocol loop plays, which "new" starts afresh.
struct ProtocolGame {
    uint8_t forceMode = 0;
    uint8_t newGameFlag = 0;
    uint8_t postThinking = 1;
    uint8_t moveNow = 0;  // "?" outside a search: the next search plays its first move found
    int32_t engineMoveCount = 0;
    int32_t resignCount = 0;
    int32_t timeLeft = 0;
    int32_t timePerControl = 0;
    uint8_t timePerControlSet = 0;
    int16_t searchDepth = DefaultSearchDepth;
    bool gameOver = false;    // after "result" (or resigning): no move until new or go
    bool depthGiven = false;  // "sd" since the last "new": caps a timed search
    TimeControl timeControl;  // the standard mode's clock
    HeldSearch held;
};

struct ProtocolState {
    uint8_t testMode = 0;     // -test: the game file's move is searched
    uint8_t runProtocol = 1;  // no test option given: the protocol loop runs
    // -protocol standard: protocol version 2 as today's GUIs speak it; off, the
    // engine speaks and prints as it always did.
    uint8_t standardProtocol = 0;
    uint8_t xboardMode = 0;  // "xboard" came
    // The standard mode's search under way was told to end without its move.
    bool abandoned = false;
    ProtocolGame game;
};

extern ProtocolState protocol;

// A search of the engine's own move to `depth`: the side to move becomes the
// engine's side, the limits come from the settings and the flags, and a
// waiting "move now" is used up.
SearchConfig EngineSearch(int depth);
