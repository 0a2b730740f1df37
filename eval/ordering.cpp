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
// and history); the cheapness of the moving piece; the history counter, in
// the low HistoryBits, the only part that changes while a node searches.
// Comparing two ranks gives exactly the criteria applied one after another.
constexpr uint64_t HistoryBits = 0xFFFF;
using SideHistory = const uint16_t (*)[SquareCount];

static inline uint64_t OrderRank(const Move& move, Square lastTo, SideHistory history) {
    constexpr int RecaptureShift = 40, PromotionShift = 32, CapturedShift = 24, MoverShift = 16;
    const bool recapture = move.to == lastTo;
    uint64_t rank = uint64_t{recapture} << RecaptureShift |
                    uint64_t{static_cast<uint8_t>(~board[move.from])} << MoverShift | history[move.from][move.to];
    if (!recapture) rank |= uint64_t{move.promotion} << PromotionShift | uint64_t{move.captured} << CapturedShift;
    return rank;
}

static inline uint64_t OrderRank(const Move& move) { return OrderRank(move, lastToSquare, historyTable[sideToMove]); }

int CompareMoves(const Move& a, const Move& b) {
    const uint64_t aRank = OrderRank(a);
    const uint64_t bRank = OrderRank(b);
    return aRank > bRank ? -1 : (aRank < bRank ? 1 : 0);
}

// Where a heap step finds a move's rank: computed from the move when it is
// needed, or kept in an array beside the list, which is valid only as long as
// no history counter that the ranks read has changed.
namespace {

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

// Ranks whose history part is read afresh; the rest of each rank is kept.
struct FreshRanks : KeptRanks {
    SideHistory history;
    uint64_t operator[](int i) const { return (ranks[i] & ~HistoryBits) | history[list[i].from][list[i].to]; }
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

MovePicker::MovePicker(Move* list, int count, bool keepRanks)
    : list_(list), count_(count), next_(count - 1), uniqueBest_(-1), keepRanks_(keepRanks) {
    // A lone move is the only take, handed out unranked; none, no take.
    if (count <= 1) {
        uniqueBest_ = count - 1;
        return;
    }
    const Square lastTo = lastToSquare;
    const SideHistory history = historyTable[sideToMove];
    uint64_t top = OrderRank(list[0], lastTo, history);
    ranks_[0] = top;
    int atTop = 1;
    int best = 0;
    for (int i = 1; i < count; i++) {
        const uint64_t rank = OrderRank(list[i], lastTo, history);
        ranks_[i] = rank;
        if (rank > top) {
            top = rank;
            atTop = 1;
            best = i;
        } else if (rank == top) {
            atTop++;
        }
    }
    if (atTop == 1) uniqueBest_ = best;
}

// Nothing has been searched since the ranks were computed, so the build
// (and the first take's sift of the top) uses them.
void MovePicker::Build() {
    built_ = true;
    const KeptRanks heap{list_, ranks_};
    for (int position = count_ / 2 - 1; position >= 0; position--) SiftDown(heap, list_, position, count_ - 1);
}

// Take k (counting down from count - 1) moves the heap's top out and its
// last entry k up to the top; from the second take on, the top is sifted
// down first. The first take of a unique best never comes here (Next).
void MovePicker::Take(int k, Move& move) {
    if (k == count_ - 1) {
        Build();
    } else {
        if (!built_) {
            // The unique best was taken without the heap: build it now from
            // the same ranks and finish that first take.
            Build();
            list_[0] = list_[count_ - 1];
            ranks_[0] = ranks_[count_ - 1];
        }
        if (k > 0) {
            if (keepRanks_) {
                SiftDown(KeptRanks{list_, ranks_}, list_, 0, k);
            } else {
                SiftDown(FreshRanks{{list_, ranks_}, historyTable[sideToMove]}, list_, 0, k);
            }
        }
    }
    move = list_[0];
    if (k > 0) {
        list_[0] = list_[k];
        ranks_[0] = ranks_[k];
    }
}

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
