#include "eval/ordering.h"

#include <cstring>

#include "board/movegen.h"
#include "board/position.h"

uint16_t historyTable[2][SquareCount][SquareCount];

void ClearHistory() { std::memset(historyTable, 0, sizeof historyTable); }

// The rank of a move as one number, higher first, so that a heap compares
// each move's rank once per step. Fields from the top: recapture on the
// square the opponent has just moved to; promotion piece and captured piece
// (left out for recaptures, which are ranked among themselves only by mover
// and history); the cheapness of the moving piece; the history counter.
// Comparing two ranks gives exactly the criteria applied one after another.
static inline uint64_t OrderRank(const Move& move) {
    constexpr int RecaptureShift = 40, PromotionShift = 32, CapturedShift = 24, MoverShift = 16;
    const bool recapture = move.to == lastToSquare;
    uint64_t rank = uint64_t{recapture} << RecaptureShift |
                    uint64_t{static_cast<uint8_t>(~board[move.from])} << MoverShift |
                    historyTable[sideToMove][move.from][move.to];
    if (!recapture) rank |= uint64_t{move.promotion} << PromotionShift | uint64_t{move.captured} << CapturedShift;
    return rank;
}

int CompareMoves(const Move& a, const Move& b) {
    const uint64_t aRank = OrderRank(a);
    const uint64_t bRank = OrderRank(b);
    return aRank > bRank ? -1 : (aRank < bRank ? 1 : 0);
}

// Where a heap step finds a move's rank: computed from the move when it is
// needed, or kept in an array beside the list, which is valid only as long as
// nothing is searched (the history counters change during a search).
namespace {

struct FreshRanks {
    Move* list;
    uint64_t operator[](int i) const { return OrderRank(list[i]); }
    void Shift(int from, int to) const { list[to] = list[from]; }
    void Place(int at, const Move& move, uint64_t) const { list[at] = move; }
};

struct KeptRanks {
    Move* list;
    uint64_t* ranks;
    uint64_t operator[](int i) const { return ranks[i]; }
    void Shift(int from, int to) const {
        list[to] = list[from];
        ranks[to] = ranks[from];
    }
    void Place(int at, const Move& move, uint64_t rank) const {
        list[at] = move;
        ranks[at] = rank;
    }
};

}  // namespace

// Sift-down of the node heap, whose top is the move that comes first. Only a
// child that comes strictly before its sibling or before the moving move is
// preferred, which fixes the order of moves that compare equal.
template <typename Ranks>
static inline void SiftDown(const Ranks& heap, Move* list, int position, int last) {
    const Move moving = list[position];
    const uint64_t movingRank = heap[position];
    for (;;) {
        int child = 2 * position + 1;
        if (child > last) break;
        uint64_t childRank = heap[child];
        if (child < last) {
            const uint64_t rightRank = heap[child + 1];
            if (rightRank > childRank) {
                child++;
                childRank = rightRank;
            }
        }
        if (childRank <= movingRank) break;
        heap.Shift(child, position);
        position = child;
    }
    heap.Place(position, moving, movingRank);
}

void SiftDownMoveHeap(Move* list, int position, int last) { SiftDown(FreshRanks{list}, list, position, last); }

// Nothing is searched while the heap is built, so every rank is computed once.
static void BuildWithKeptRanks(Move* list, int count, bool siftTop) {
    if (count < 2) return;
    uint64_t ranks[MoveBufferSize];
    for (int i = 0; i < count; i++) ranks[i] = OrderRank(list[i]);
    const KeptRanks heap{list, ranks};
    for (int position = count / 2 - 1; position >= 1; position--) SiftDown(heap, list, position, count - 1);
    if (siftTop) SiftDown(heap, list, 0, count - 1);
}

// Position 0 is left for the first pass of the caller's take loop, which
// sifts it before taking the top.
void BuildMoveHeap(Move* list, int count) { BuildWithKeptRanks(list, count, false); }

void BuildMoveHeapForFirstPass(Move* list, int count) { BuildWithKeptRanks(list, count, true); }

// Sift-down of the root sort's heap, oriented the other way: its top is the
// move that comes last, so that repeatedly swapping the top behind the heap
// leaves the list best first.
static void SiftDownRootHeap(Move* list, int position, int last) {
    const Move moving = list[position];
    for (;;) {
        int child = 2 * position + 1;
        if (child > last) break;
        if (child < last && CompareMoves(list[child], list[child + 1]) < 0) child++;
        if (CompareMoves(moving, list[child]) >= 0) break;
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
