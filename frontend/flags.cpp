#include "frontend/flags.h"

#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"

uint8_t testMode = 0;
uint8_t runProtocol = 1;
uint8_t standardProtocol = 0;

uint8_t forceMode = 0;
uint8_t newGameFlag = 0;
uint8_t postThinking = 1;
uint8_t moveNow = 0;

SearchConfig EngineSearch(int depth) {
    engineSide = sideToMove;
    SearchConfig config;
    config.depth = depth;
    if (settings.maxNodes != NoNodeLimit) config.nodeLimit = static_cast<uint32_t>(settings.maxNodes);
    config.post = postThinking != 0;
    config.progress = runProtocol != 0 && standardProtocol == 0;
    config.stopAtStart = moveNow != 0;
    moveNow = 0;
    return config;
}
