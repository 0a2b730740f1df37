#include "board/moves.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/reuse.h"
#include "board/movegen.h"
#include "board/position.h"

uint16_t allocatedMoveLists;
uint32_t generatorCalls;
uint32_t movesGenerated;

namespace {

// A search allocates and frees lists of a few dozen lengths over and over, so
// freed blocks wait, one chain per length, for the next list of that length.
// Each block keeps its length in a header slot before the moves; a waiting
// block keeps the link to the next one in its first move. The chains hold the
// blocks' start addresses, so a leak checker sees them as reachable.
Move* waitingBlocks[MoveBufferSize];

Move* NextWaiting(Move* block) {
    Move* next;
    memcpy(&next, static_cast<const void*>(block + 1), sizeof(Move*));
    return next;
}

}  // namespace

Move* AllocateMoveList(int count) {
    Move* block = reuseFreedBlocks ? waitingBlocks[count] : nullptr;
    if (block != nullptr) {
        waitingBlocks[count] = NextWaiting(block);
    } else {
        block = static_cast<Move*>(malloc(sizeof(Move) * (count + 1)));
        if (block == nullptr) OutOfMemory();
        block[0].from = static_cast<Square>(count);
    }
    ++allocatedMoveLists;
    return block + 1;
}

void FreeMoveList(Move* list) {
    --allocatedMoveLists;
    if (!reuseFreedBlocks) {
        free(list - 1);
        return;
    }
    Move* block = list - 1;
    const int count = block[0].from;
    memcpy(static_cast<void*>(list), &waitingBlocks[count], sizeof(Move*));
    waitingBlocks[count] = block;
}

const char* RecordedMoveText(int ply) {
    assert(ply >= 0 && ply < gameRecord.length);
    if (!gameRecord.textWritten[ply]) {
        WriteMoveText(gameRecord.moves[ply], gameRecord.contexts[ply], gameRecord.texts[ply]);
        gameRecord.textWritten[ply] = true;
    }
    return gameRecord.texts[ply];
}
