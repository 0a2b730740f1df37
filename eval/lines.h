// Searched lines: chains of PathMoves from a pool, counted in allocatedPathMoves.
#pragma once

#include <cstdint>

#include "base/types.h"

struct PathMove {
    char text[MoveTextSize];  // MoveText; a leading "." marks a quiescence line
    Move move;
    PathMove* next;
};

extern uint16_t allocatedPathMoves;

PathMove* NewPathMove(const char* text, const Move& move, PathMove* next);
void FreeLine(PathMove* line);  // frees the whole chain
// The line in `*line` is freed and `newLine` (perhaps nullptr) takes its place.
inline void ReplaceLine(PathMove** line, PathMove* newLine) {
    FreeLine(*line);
    *line = newLine;
}
