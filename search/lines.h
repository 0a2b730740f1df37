// Searched lines: chains of PathMoves from the search's pool (searchState.lines).
#pragma once

#include <cstdint>

#include "base/types.h"
#include "board/movetext.h"

// A line's text is written only when it is printed, which few lines ever
// are; the node keeps what the text depends on.
struct PathMove {
    Move move;
    MoveTextContext context;  // read when the move was set, before it was made
    uint8_t marks;            // QuiesceMarked, LastColumnDropped
    PathMove* next;
};
constexpr uint8_t QuiesceMarked = 1;      // the text moves one place right behind a leading "."
constexpr uint8_t LastColumnDropped = 2;  // a mark pushed the last column out; it stays blank

// A search makes and frees line nodes by the million, so freed nodes wait on
// a chain for reuse, and new ones come in blocks (search/lines.cpp). Each
// block keeps the start of the previous one, and the newest block's start is
// held here, so that a leak checker sees every block as reachable.
struct LineBlock;
struct LinePool {
    LineBlock* newestBlock;
    int unusedInNewest;
    PathMove* waitingNodes;  // chained through their next fields
    uint16_t allocated;      // nodes handed out and not yet freed
};

// Call before the move is made (or after it is taken back), as for its text.
PathMove* NewPathMove(const Move& move, PathMove* next);
void SetPathMove(PathMove* node, const Move& move);
MoveText PathMoveText(const PathMove* node);
// The first move of a line from the capture search is marked with a leading
// dot, which costs the text its last column; reused as a refutation line at
// an interior node, the line loses the dot again, not the column.
inline void MarkQuiesceLine(PathMove* line) {
    if (line != nullptr && !(line->marks & QuiesceMarked)) line->marks = QuiesceMarked | LastColumnDropped;
}
inline void UnmarkQuiesceLine(PathMove* line) { line->marks = static_cast<uint8_t>(line->marks & ~QuiesceMarked); }
// Frees the whole chain. Most lines freed are empty, which is told inline.
void FreeChain(PathMove* line);
inline void FreeLine(PathMove* line) {
    if (line != nullptr) FreeChain(line);
}
// The line in `*line` is freed and `newLine` (perhaps nullptr) takes its place.
inline void ReplaceLine(PathMove** line, PathMove* newLine) {
    FreeLine(*line);
    *line = newLine;
}
