/*
 * Remembers the position, sides and depth of a search so that the same one can be recognised
 * later, and turns the settings and protocol flags into the configuration of the engine's next
 * search.
 */
#include "frontend/flags.h"

#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"

ProtocolState protocol;

void HeldSearch::Hold(int16_t depth) {
    active = true;
    heldPly = ply;
    heldKey = positionKey[ply];
    heldSideToMove = sideToMove;
    heldEngineSide = engineSide;
    heldDepth = depth;
}

bool HeldSearch::Holds(int16_t depth) const {
    return active && heldPly == ply && SameKey(heldKey, positionKey[ply]) && heldSideToMove == sideToMove &&
           heldEngineSide == engineSide && heldDepth == depth;
}

SearchConfig EngineSearch(int depth) {
    engineSide = sideToMove;
    SearchConfig config;
    config.depth = depth;
    if (settings.maxNodes != NoNodeLimit) config.nodeLimit = static_cast<uint32_t>(settings.maxNodes);
    ProtocolGame& game = protocol.game;
    config.post = game.postThinking != 0;
    config.progress = protocol.runProtocol != 0 && protocol.standardProtocol == 0;
    config.stopAtStart = game.moveNow != 0;
    // Cleared only after the copy above, so that one request stops one search and the next runs
    // normally.
    game.moveNow = 0;
    return config;
}
