#include "eval/lines.h"

#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/reuse.h"

uint16_t allocatedPathMoves;

namespace {

// A search makes and frees line nodes by the million, so freed nodes wait on
// a chain for reuse, and new ones come in blocks. Each block keeps the start
// of the previous block in its first word, and the newest block's start is
// held here, so a leak checker sees every block as reachable.
constexpr int NodesPerBlock = 1024;
struct Block {
    Block* previous;
    PathMove nodes[NodesPerBlock];
};
Block* newestBlock = nullptr;
int unusedInNewest = 0;
PathMove* waitingNodes = nullptr;  // chained through their next fields

PathMove* TakeNode() {
    if (!reuseFreedBlocks) return static_cast<PathMove*>(std::malloc(sizeof(PathMove)));
    if (waitingNodes != nullptr) {
        PathMove* node = waitingNodes;
        waitingNodes = node->next;
        return node;
    }
    if (unusedInNewest == 0) {
        Block* block = static_cast<Block*>(std::malloc(sizeof(Block)));
        if (block == nullptr) return nullptr;
        block->previous = newestBlock;
        newestBlock = block;
        unusedInNewest = NodesPerBlock;
    }
    return &newestBlock->nodes[--unusedInNewest];
}

void GiveBack(PathMove* node) {
    if (!reuseFreedBlocks) {
        std::free(node);
        return;
    }
    node->next = waitingNodes;
    waitingNodes = node;
}

}  // namespace

PathMove* NewPathMove(const Move& move, PathMove* next) {
    PathMove* node = TakeNode();
    if (node == nullptr) OutOfMemory();
    SetPathMove(node, move);
    node->next = next;
    allocatedPathMoves++;
    return node;
}

void SetPathMove(PathMove* node, const Move& move) {
    node->move = move;
    node->context = TextContextOf(move);
    node->marks = 0;
}

MoveText PathMoveText(const PathMove* node) {
    constexpr char QuiesceMark = '.';
    MoveText text;
    WriteMoveText(node->move, node->context, text.text);
    if (node->marks & LastColumnDropped) text.text[MoveTextSize - 2] = ' ';
    if (node->marks & QuiesceMarked) {
        std::memmove(text.text + 1, text.text, MoveTextSize - 2);
        text.text[0] = QuiesceMark;
        text.text[MoveTextSize - 1] = '\0';
    }
    return text;
}

// Iterative, so that a long quiescence line cannot exhaust the stack.
void FreeLine(PathMove* line) {
    while (line != nullptr) {
        PathMove* next = line->next;
        GiveBack(line);
        allocatedPathMoves--;
        line = next;
    }
}
