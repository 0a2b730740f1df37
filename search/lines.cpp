/*
 * Supplies the nodes of searched lines and writes a node's move as text. NewPathMove draws a node
 * through TakeNode and fills it through SetPathMove; FreeChain returns nodes through GiveBack,
 * onto the chain that TakeNode empties before cutting into a block. Blocks are not freed here.
 */
#include "search/lines.h"

#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/reuse.h"
#include "search/searchstate.h"

constexpr int NodesPerBlock = 1024;
struct LineBlock {
    LineBlock* previous;
    PathMove nodes[NodesPerBlock];
};

namespace {

PathMove* TakeNode() {
    if (!reuseFreedBlocks) return static_cast<PathMove*>(std::malloc(sizeof(PathMove)));
    LinePool& pool = searchState.lines;
    if (pool.waitingNodes != nullptr) {
        PathMove* node = pool.waitingNodes;
        pool.waitingNodes = node->next;
        return node;
    }
    if (pool.unusedInNewest == 0) {
        LineBlock* block = static_cast<LineBlock*>(std::malloc(sizeof(LineBlock)));
        if (block == nullptr) return nullptr;
        block->previous = pool.newestBlock;
        pool.newestBlock = block;
        pool.unusedInNewest = NodesPerBlock;
    }
    // Nodes leave a block from its end: a new one gives index 1023 first and 0 last.
    return &pool.newestBlock->nodes[--pool.unusedInNewest];
}

void GiveBack(PathMove* node) {
    // This must match the branch TakeNode took, since a node inside a block cannot go to free.
    if (!reuseFreedBlocks) {
        std::free(node);
        return;
    }
    LinePool& pool = searchState.lines;
    node->next = pool.waitingNodes;
    pool.waitingNodes = node;
}

}  // namespace

PathMove* NewPathMove(const Move& move, PathMove* next) {
    PathMove* node = TakeNode();
    if (node == nullptr) OutOfMemory();
    SetPathMove(node, move);
    node->next = next;
    searchState.lines.allocated++;
    return node;
}

// Leaves next alone, so a node given another move keeps its tail.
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
        // The ranges overlap, hence memmove; the last column is overwritten by the terminator.
        std::memmove(text.text + 1, text.text, MoveTextSize - 2);
        text.text[0] = QuiesceMark;
        text.text[MoveTextSize - 1] = '\0';
    }
    return text;
}

// Iterative, so that a long quiescence line cannot exhaust the stack.
void FreeChain(PathMove* line) {
    do {
        // Read first, because GiveBack overwrites next or frees the node.
        PathMove* next = line->next;
        GiveBack(line);
        searchState.lines.allocated--;
        line = next;
    } while (line != nullptr);
}
