#include "search/ordering.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "board/movegen.h"
#include "board/position.h"
#include "search/searchstate.h"

void ClearHistory() { std::memset(searchState.history, 0, sizeof searchState.history); }

// The rank of a move as one number, higher first, so that a heap compares
// each move's rank once per step. Fields from the top: recapture on the
// square the opponent has just moved to; promotion piece and captured piece
// (left out for recaptures, which are ranked among themselves only by mover
// and history); the cheapness of the moving piece; the history counter, the
// only part that changes while a node searches; below it IndexBits left zero
// for the node heap. Comparing two ranks gives exactly the criteria applied
// one after another.
constexpr int IndexBits = MovePicker::IndexBits;
constexpr uint64_t IndexMask = MovePicker::IndexMask;
constexpr uint64_t HistoryBits = uint64_t{0xFFFF} << IndexBits;

// A side's history as the address of each from-square's row: a look-up per
// move, in place of the multiplication by the row length.
using SideHistory = const uint16_t* const*;
using HistoryRows = std::array<std::array<const uint16_t*, SquareCount>, 2>;
static constexpr HistoryRows historyRows = [] {
    HistoryRows rows{};
    for (int side = 0; side < 2; side++) {
        for (int from = 0; from < SquareCount; from++) rows[side][from] = searchState.history[side][from];
    }
    return rows;
}();

static inline uint64_t OrderRank(const Move& move, Square lastTo, SideHistory history) {
    constexpr int RecaptureShift = 48, CapturedShift = 32, MoverShift = 24, HistoryShift = 8;
    // The promotion piece just above the captured piece, as they lie in a move.
    const uint64_t victim = uint64_t(move.captured | move.promotion << 8) << CapturedShift;
    // The mover's code turned into its cheapness by flipping its byte last.
    return ((move.to == lastTo ? uint64_t{1} << RecaptureShift : victim) | uint64_t{board[move.from]} << MoverShift |
            uint64_t{history[move.from][move.to]} << HistoryShift) ^
           uint64_t{0xFF} << MoverShift;
}

static inline uint64_t OrderRank(const Move& move) { return OrderRank(move, lastToSquare, historyRows[sideToMove].data()); }

int CompareMoves(const Move& a, const Move& b) {
    const uint64_t aRank = OrderRank(a);
    const uint64_t bRank = OrderRank(b);
    return aRank > bRank ? -1 : (aRank < bRank ? 1 : 0);
}

// A heap entry is one number: the rank with the move's index in the list in
// its low bits, so that a sift moves one word and the list stays as
// generated. An entry comes strictly before another exactly when it is above
// the other with the index bits set. A zero after the heap's last entry
// stands for a missing right child, which never comes first: every real rank
// has a nonzero mover field, above any history the zero may read afresh.
static_assert(MoveBufferSize <= IndexMask + 1, "a list index fits the entry's index bits");

// Where a heap step finds an entry's rank: as kept, valid only as long as no
// history counter that the ranks read has changed, or with its history part
// read afresh.
namespace {

struct KeptRanks {
    uint64_t operator()(uint64_t entry) const { return entry; }
};

struct FreshRanks {
    const Move* list;
    const uint16_t (*history)[SquareCount];  // a sift's few reads go without the row table
    uint64_t operator()(uint64_t entry) const {
        const Move& move = list[entry & IndexMask];
        return (entry & ~HistoryBits) | uint64_t{history[move.from][move.to]} << IndexBits;
    }
};

}  // namespace

// Sift-down of the node heap, whose top is the move that comes first. Only a
// child that comes strictly before its sibling or before the moving move is
// preferred, which fixes the order of moves that compare equal. The entry
// after `last` must be zero.
template <typename Ranks>
static inline void SiftDown(const Ranks& rank, uint64_t* heap, size_t position, size_t last) {
    const uint64_t moving = rank(heap[position]);
    const uint64_t movingOrEqual = moving | IndexMask;
    for (size_t child = 2 * position + 1; child <= last; child = 2 * position + 1) {
        const uint64_t left = rank(heap[child]);
        const uint64_t right = rank(heap[child + 1]);
        const bool takeRight = right > (left | IndexMask);
        const uint64_t chosen = takeRight ? right : left;
        if (chosen <= movingOrEqual) break;
        heap[position] = chosen;
        position = child + takeRight;
    }
    heap[position] = moving;
}

MovePicker::MovePicker(const Move* list, int count, bool keepRanks)
    : list_(list), count_(count), next_(count - 1), first_(0), firstTake_(count - 1), keepRanks_(keepRanks) {
    // A lone move is the only take, handed out unranked; none, no take.
    if (count <= 1) return;
    const Square lastTo = lastToSquare;
    const SideHistory history = historyRows[sideToMove].data();
    uint64_t top = OrderRank(list[0], lastTo, history);
    heap_[0] = top;
    if (count == 2) {
        // The heap of two takes the second move first only if it ranks
        // strictly first; the other is left as the heap's top.
        const uint64_t other = OrderRank(list[1], lastTo, history) | 1;
        const bool swap = other > (top | IndexMask);
        first_ = swap;
        heap_[0] = swap ? top : other;
        built_ = true;
        return;
    }
    // The highest entry holds the top rank's last index; the highest with
    // its index bits flipped, the first: the top rank is unique when the two
    // name the same move.
    uint64_t lastAtTop = top;
    uint64_t firstAtTop = top ^ IndexMask;
    for (int i = 1; i < count; i++) {
        const uint64_t entry = OrderRank(list[i], lastTo, history) | static_cast<uint64_t>(i);
        heap_[i] = entry;
        lastAtTop = std::max(lastAtTop, entry);
        firstAtTop = std::max(firstAtTop, entry ^ IndexMask);
    }
    if ((lastAtTop ^ firstAtTop) == IndexMask) {
        first_ = static_cast<int>(lastAtTop & IndexMask);
    } else {
        firstTake_ = -1;
    }
}

// Built from the ranks computed in the constructor, even when the unique
// best has been searched in between.
void MovePicker::Build() {
    built_ = true;
    heap_[count_] = 0;
    const size_t last = static_cast<size_t>(count_ - 1);
    for (size_t position = static_cast<size_t>(count_ / 2); position-- > 0;) SiftDown(KeptRanks{}, heap_, position, last);
}

// Take k (counting down from count - 1) moves the heap's top out and its
// last entry k up to the top, leaving zero behind it; from the second take
// on, the top is sifted down first. A first take known without the heap
// never comes here (Next). The heap is built at its first take; the heap of
// two is built with the picker, so a heap built here has three entries or
// more.
int MovePicker::Take(int k) {
    bool sift = k > 0;
    if (!built_) {
        Build();
        sift = k < count_ - 1;
        if (sift) {
            // The unique best was taken without the heap: finish that take.
            heap_[0] = heap_[count_ - 1];
            heap_[count_ - 1] = 0;
        }
    }
    if (sift) {
        if (keepRanks_) {
            SiftDown(KeptRanks{}, heap_, 0, static_cast<size_t>(k));
        } else {
            SiftDown(FreshRanks{list_, searchState.history[sideToMove]}, heap_, 0, static_cast<size_t>(k));
        }
    }
    const uint64_t top = heap_[0];
    heap_[0] = heap_[k];
    heap_[k] = 0;
    return static_cast<int>(top & IndexMask);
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
