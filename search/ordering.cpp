#include "search/ordering.h"

#include <cstring>

#include "board/position.h"

uint16_t historyTable[2][SquareCount][SquareCount];

void ClearHistory() { std::memset(historyTable, 0, sizeof historyTable); }

// Ranks two moves of the side to move. Recaptures on the square the opponent
// has just moved to come first and are ranked among themselves only by the
// cheapness of the capturing piece and by history; otherwise promotions, then
// bigger captures, then cheaper movers, then history decide.
static inline int Compare(const Move& a, const Move& b) {
    const bool aRecaptures = a.to == lastToSquare;
    const bool bRecaptures = b.to == lastToSquare;
    if (aRecaptures != bRecaptures) return aRecaptures ? -1 : 1;
    if (!aRecaptures) {
        if (a.promotion != b.promotion) return a.promotion > b.promotion ? -1 : 1;
        if (a.captured != b.captured) return a.captured > b.captured ? -1 : 1;
    }
    const PieceCode aPiece = board[a.from];
    const PieceCode bPiece = board[b.from];
    if (aPiece != bPiece) return aPiece < bPiece ? -1 : 1;
    const uint16_t aHistory = historyTable[sideToMove][a.from][a.to];
    const uint16_t bHistory = historyTable[sideToMove][b.from][b.to];
    if (aHistory != bHistory) return aHistory > bHistory ? -1 : 1;
    return 0;
}

int CompareMoves(const Move& a, const Move& b) { return Compare(a, b); }

// Sift-down of the node heap, whose top is the move that comes first. Only a
// child that comes strictly before its sibling or before the moving move is
// preferred, which fixes the order of moves that compare equal.
void SiftDownMoveHeap(Move* list, int position, int last) {
    const Move moving = list[position];
    for (;;) {
        int child = 2 * position + 1;
        if (child > last) break;
        if (child < last && Compare(list[child + 1], list[child]) < 0) child++;
        if (Compare(list[child], moving) >= 0) break;
        list[position] = list[child];
        position = child;
    }
    list[position] = moving;
}

// Position 0 is left for the first pass of the caller's take loop, which
// sifts it before taking the top.
void BuildMoveHeap(Move* list, int count) {
    for (int position = count / 2 - 1; position >= 1; position--) SiftDownMoveHeap(list, position, count - 1);
}

// Sift-down of the root sort's heap, oriented the other way: its top is the
// move that comes last, so that repeatedly swapping the top behind the heap
// leaves the list best first.
static void SiftDownRootHeap(Move* list, int position, int last) {
    const Move moving = list[position];
    for (;;) {
        int child = 2 * position + 1;
        if (child > last) break;
        if (child < last && Compare(list[child], list[child + 1]) < 0) child++;
        if (Compare(moving, list[child]) >= 0) break;
        list[position] = list[child];
        position = child;
    }
    list[position] = moving;
}

void SortRootMoves(Move* list, int count) {
    if (count < 2) return;
    for (int position = count / 2 - 1; position >= 1; position--) SiftDownRootHeap(list, position, count - 1);
    for (int last = count - 1; last >= 1; last--) {
        SiftDownRootHeap(list, 0, last);
        const Move top = list[0];
        list[0] = list[last];
        list[last] = top;
    }
}

void MoveToFront(const Move& move, Move* list, int count) {
    for (int k = 0; k < count; k++) {
        if (!SameMove(list[k], move)) continue;
        const Move found = list[k];
        for (int i = k; i > 0; i--) list[i] = list[i - 1];
        list[0] = found;
        return;
    }
}
