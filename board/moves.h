// Move lists handed out by the generator, and the game record of moves played.
#pragma once

#include "base/types.h"

// A heap block of exactly `count` moves; every list allocated is counted in
// allocatedMoveLists until its owner frees it.
Move* AllocateMoveList(int count);
void FreeMoveList(Move* list);

extern uint16_t allocatedMoveLists;
extern uint32_t generatorCalls;
extern uint32_t movesGenerated;

struct GameRecord {
    Move moves[MaxPlies];              // entry i: the move played from the position at ply i
    char texts[MaxPlies][MoveTextSize];  // its MoveText
    uint16_t length;                   // number of valid entries
};
extern GameRecord gameRecord;
