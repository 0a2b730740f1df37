// Move ordering: the CompareMoves relation, the history table, the lazy node
// heap and the root sort.
#pragma once

#include <cstdint>

#include "base/types.h"

extern uint16_t historyTable[2][SquareCount][SquareCount];

void ClearHistory();
// Negative: a comes first; positive: b comes first; 0: equal.
int CompareMoves(const Move& a, const Move& b);

// The node heap: build once, then take the best remaining move per pass.
void BuildMoveHeap(Move* list, int count);
void SiftDownMoveHeap(Move* list, int position, int last);
// The build and the first pass's sift of position 0 in one go, before any
// move is searched: the take loop then skips the sift of its first pass.
void BuildMoveHeapForFirstPass(Move* list, int count);
void SortRootMoves(Move* list, int count);
void MoveToFront(const Move& move, Move* list, int count);
