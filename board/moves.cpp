#include "board/moves.h"

#include <cstdlib>

#include "board/fatal.h"

uint16_t allocatedMoveLists;
uint32_t generatorCalls;
uint32_t movesGenerated;
GameRecord gameRecord;

Move* AllocateMoveList(int count) {
    Move* list = static_cast<Move*>(malloc(sizeof(Move) * count));
    if (list == nullptr) OutOfMemory();
    ++allocatedMoveLists;
    return list;
}

void FreeMoveList(Move* list) {
    free(list);
    --allocatedMoveLists;
}
