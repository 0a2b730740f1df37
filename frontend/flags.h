// The front end's modes and the protocol's state: read and written here only;
// a search gets what it needs of them in its SearchConfig.
#pragma once

#include <cstdint>

#include "search/driver.h"

extern uint8_t testMode;     // -test: the game file's move is searched
extern uint8_t runProtocol;  // no test option given: the protocol loop runs
// -protocol standard: protocol version 2 as today's GUIs speak it; off, the
// engine speaks and prints as it always did.
extern uint8_t standardProtocol;

extern uint8_t forceMode;
extern uint8_t newGameFlag;
extern uint8_t postThinking;
extern uint8_t moveNow;  // "?" outside a search: the next search plays its first move found

// A search of the engine's own move to `depth`: the side to move becomes the
// engine's side, the limits come from the settings and the flags, and a
// waiting "move now" is used up.
SearchConfig EngineSearch(int depth);
