#include "eval/lines.h"

#include <cstdlib>
#include <cstring>

#include "base/fatal.h"

uint16_t allocatedPathMoves;

PathMove* NewPathMove(const char* text, const Move& move, PathMove* next) {
    PathMove* node = static_cast<PathMove*>(std::malloc(sizeof(PathMove)));
    if (node == nullptr) OutOfMemory();
    std::memcpy(node->text, text, MoveTextSize);
    node->move = move;
    node->next = next;
    allocatedPathMoves++;
    return node;
}

// Iterative, so that a long quiescence line cannot exhaust the stack.
void FreeLine(PathMove* line) {
    while (line != nullptr) {
        PathMove* next = line->next;
        std::free(line);
        allocatedPathMoves--;
        line = next;
    }
}
