// Move ordering: the CompareMoves relation, the history credit, the lazy
// node heap and the root sort.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/searchstate.h"

void ClearHistory();
// A quiet move that was best at a node of `depth` plies earns 2^depth.
inline void CreditHistory(const Move& move, int depth) {
    if (move.flags & Capture) return;
    uint16_t& credit = searchState.history[sideToMove][move.from][move.to];
    credit = static_cast<uint16_t>(credit + (1u << depth));
}
// Negative: a comes first; positive: b comes first; 0: equal.
int CompareMoves(const Move& a, const Move& b);

void SortRootMoves(Move* list, int count);

// A node's moves, best first, from a lazy heap: built once from ranks
// computed before any move is searched, then one take per move searched, each
// sifting the top with ranks computed afresh, since the history counters
// change while moves are searched. Only a move that comes strictly before
// another is preferred in a sift, which fixes the order of equal moves. A heap
// entry is one number, the rank with the move's index in the list below it;
// the list itself is left as it is.
// Three short cuts keep that order: a move that ranks strictly first is the
// first take whatever the heap's shape, so it is handed out before the heap is
// built, which most nodes never need as that move cuts off; two moves are put
// in the heap's order at once; and with keepRanks (nothing searched below the
// node can change the counters its ranks read) the sifts reuse the computed
// ranks.
class MovePicker {
public:
    // A heap entry's low bits, the move's index in the list (ordering.cpp).
    static constexpr int IndexBits = 8;
    static constexpr uint64_t IndexMask = (1u << IndexBits) - 1;

    MovePicker(const Move* list, int count, bool keepRanks);
    // Inline for a first take known without the heap, the take most nodes
    // end with, and for the last, the heap's one entry left; every other
    // take goes through the heap.
    bool Next(Move& move) {
        const int k = next_;
        if (k < 0) return false;
        next_--;
        move = list_[k == firstTake_ ? first_ : (k == 0 ? static_cast<int>(heap_[0] & IndexMask) : Take(k))];
        return true;
    }

private:
    void Build();
    int Take(int k);  // the list index of take k
    const Move* list_;
    int count_;
    int next_;       // index of the heap's last entry for the coming take
    int first_;      // list index of the first take when it is known without the heap
    int firstTake_;  // count - 1 when it is, else -1
    bool keepRanks_;
    bool built_ = false;
    uint64_t heap_[MoveBufferSize + 1];  // one more for the zero after the last entry
};
void MoveToFront(const Move& move, Move* list, int count);
