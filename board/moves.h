// Move lists handed out by the generator, and the game record of moves played.
#pragma once

#include "base/types.h"
#include "board/movetext.h"

// A heap block of exactly `count` moves; every list allocated is counted in
// allocatedMoveLists until its owner frees it.
Move* AllocateMoveList(int count);
void FreeMoveList(Move* list);

extern uint16_t allocatedMoveLists;
extern uint32_t generatorCalls;
extern uint32_t movesGenerated;

// A search plays millions of moves and reads hardly any of their texts, so
// make records what a text needs and the text is written on its first read.
// It is part of the position (board/position.h); the texts are a cache that
// a reader fills.
struct GameRecord {
    Move moves[MaxPlies];                        // entry i: the move played from the position at ply i
    MoveTextContext contexts[MaxPlies];          // what its text depends on
    mutable char texts[MaxPlies][MoveTextSize];  // its MoveText, once written
    mutable bool textWritten[MaxPlies];
    uint16_t length;                             // number of valid entries
};

// The MoveText of entry `ply`, written on first read.
const char* RecordedMoveText(int ply);
