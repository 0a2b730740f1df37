/*
 * Checks how moves are ranked and handed out: the pairwise comparison first, then the picker that
 * yields moves one at a time, the root sort and the move-to-front step. The picker is held against
 * PlainHeapOrder, a reference heap that repeats each comparison, so even the order of equal moves
 * has to agree. Ranking reads global state, lastToSquare and the history counters, so the tests
 * set these first, and two runs that are compared must start from the same counters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "board/movegen.h"
#include "board/moves.h"
#include "board/position.h"
#include "search/ordering.h"
#include "support/engine_setup.h"

namespace {

// The file comes first and both count from 1, so Sq(4, 5) is d5 and Sq(1, 8) is a8.
constexpr Square Sq(int file, int rank) { return MakeSquare(file, rank); }

// White: Ra1, Ke1, c4, Nf4, b7; Black: Ra8, Ke8, Qd5.
const char* const orderingFen = "r3k3/1P6/8/3q4/2P2N2/8/8/R3K3 w - - 0 1";

// The fields are from, to, captured, promotion and flags. The captured piece is a bare kind, while
// a promotion piece carries its colour bit. A move does not name its mover, so ranking by mover
// relies on the board of orderingFen having the right piece on the from square.
const Move pawnTakesQueen{Sq(3, 4), Sq(4, 5), Queen, Empty, Capture};          // c4xd5
const Move knightTakesQueen{Sq(6, 4), Sq(4, 5), Queen, Empty, Capture};        // Nf4xd5
const Move rookTakesRook{Sq(1, 1), Sq(1, 8), Rook, Empty, Capture};            // Ra1xa8
const Move promoteQuietly{Sq(2, 7), Sq(2, 8), Empty, Queen | WhiteBit, Promotion};  // b7-b8=Q
const Move takeRookAsQueen{Sq(2, 7), Sq(1, 8), Rook, Queen | WhiteBit, Promotion | Capture};
const Move takeRookAsKnight{Sq(2, 7), Sq(1, 8), Rook, Knight | WhiteBit, Promotion | Capture};
const Move knightQuiet{Sq(6, 4), Sq(5, 6), Empty, Empty, 0};                   // Nf4-e6
// The same rook and no capture in both, so history is left to separate this move from the next.
const Move rookToA2{Sq(1, 1), Sq(1, 2), Empty, Empty, 0};
const Move rookToA3{Sq(1, 1), Sq(1, 3), Empty, Empty, 0};

class OrderingTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpFen(orderingFen);
        ClearHistory();
    }
    void TearDown() override {
        ClearHistory();
        ResetToInitialPosition();
    }
};

// The tests rely on the sign of a comparison, not its size: 5 becomes 1, -3 becomes -1 and 0 stays
// 0.
int Sign(int value) { return (value > 0) - (value < 0); }

struct CompareCase {
    const char* name;
    Move a;
    Move b;
    Square lastTo;
    uint16_t historyA;  // history of a's from-to pair
    int expected;       // -1: a first, 1: b first, 0: equal
};

TEST_F(OrderingTest, CompareMovesAppliesTheCriteriaInOrder) {
    const CompareCase cases[] = {
        {"recapture beats a capturing queen promotion", pawnTakesQueen, takeRookAsQueen, Sq(4, 5), 0, -1},
        {"recaptures ranked by the cheaper mover", knightTakesQueen, pawnTakesQueen, Sq(4, 5), 0, 1},
        {"recaptures ignore the promotion piece", takeRookAsKnight, takeRookAsQueen, Sq(1, 8), 0, 0},
        {"promotion piece away from the last square", takeRookAsKnight, takeRookAsQueen, NoSquare, 0, 1},
        {"quiet queen promotion before a queen capture", promoteQuietly, pawnTakesQueen, NoSquare, 0, -1},
        {"bigger capture before cheaper mover", rookTakesRook, knightTakesQueen, NoSquare, 0, 1},
        {"any capture before a quiet move", knightQuiet, rookTakesRook, NoSquare, 0, 1},
        {"cheaper mover first", rookToA2, knightQuiet, NoSquare, 0, 1},
        {"history decides between equal movers", rookToA3, rookToA2, NoSquare, 5, -1},
        {"no difference at all", rookToA3, rookToA2, NoSquare, 0, 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHistory();
        // Credit goes to a's squares after a full clear. With 5 on a1-a3 and 0 on a1-a2, a goes
        // first and -1 is expected.
        searchState.history[White][c.a.from][c.a.to] = c.historyA;
        mutablePosition.lastToSquare = c.lastTo;
        EXPECT_EQ(Sign(CompareMoves(c.a, c.b)), c.expected);
        // Swapping the arguments must flip the sign; without that a heap or sort would have no
        // consistent order to work with.
        EXPECT_EQ(Sign(CompareMoves(c.b, c.a)), -c.expected);
    }
}

TEST_F(OrderingTest, HistoryIsReadForTheSideToMove) {
    mutablePosition.lastToSquare = NoSquare;
    // White is to move, so Black's 100 on the same two squares must leave the rook moves equal.
    searchState.history[Black][rookToA3.from][rookToA3.to] = 100;
    EXPECT_EQ(CompareMoves(rookToA3, rookToA2), 0);
    ClearHistory();
    EXPECT_EQ(searchState.history[Black][rookToA3.from][rookToA3.to], 0);
}

// Takes every move from the node heap the way the node search does; between
// two takes `afterTake` may change history counters, as searching a move does.
std::vector<Move> TakeFromHeap(std::vector<Move> list, bool keepRanks = false,
                               const std::function<void(int)>& afterTake = [](int) {}) {
    std::vector<Move> taken;
    // The picker gets the by-value copy, so the caller's vector keeps its order and can be
    // compared with the result.
    MovePicker picker(list.data(), static_cast<int>(list.size()), keepRanks);
    Move move;
    while (picker.Next(move)) {
        taken.push_back(move);
        afterTake(static_cast<int>(taken.size()));
    }
    return taken;
}

// The lazy heap written out plainly, every comparison made afresh with
// CompareMoves: the order the picker's short cuts must keep.
std::vector<Move> PlainHeapOrder(std::vector<Move> list, const std::function<void(int)>& afterTake) {
    // Keeps the best move on top. Ties move nothing: the left child is preferred to an equal right
    // one, and a child equal to the moving entry stays below it. The order of equal moves follows
    // from these two rules.
    auto siftDown = [&list](int position, int last) {
        const Move moving = list[position];
        for (;;) {
            int child = 2 * position + 1;
            if (child > last) break;
            // The test against last covers a parent with a left child only: with last at 3,
            // position 1 has child 3 but no child 4.
            if (child < last && CompareMoves(list[child + 1], list[child]) < 0) child++;
            if (CompareMoves(list[child], moving) >= 0) break;
            list[position] = list[child];
            position = child;
        }
        list[position] = moving;
    };
    const int n = static_cast<int>(list.size());
    // Goes from the last parent up to the root: positions 1 and 0 for five moves. For a single
    // move the start is -1 and nothing is sifted.
    for (int position = n / 2 - 1; position >= 0; position--) siftDown(position, n - 1);
    std::vector<Move> taken;
    for (int k = n - 1; k >= 0; k--) {
        // The move put at the root in one round is sifted at the start of the next, after
        // afterTake has run, so changed counters take part in that sift. The first round needs
        // none because the heap has just been built, and at k = 0 a single move is left.
        if (k > 0 && k < n - 1) siftDown(0, k);
        taken.push_back(list[0]);
        if (k > 0) list[0] = list[k];
        afterTake(static_cast<int>(taken.size()));
    }
    return taken;
}

std::vector<Move> RookMoves() {
    std::vector<Move> moves;
    for (int rank = 2; rank <= 6; rank++) moves.push_back(Move{Sq(1, 1), Sq(1, rank), Empty, Empty, 0});
    return moves;
}

TEST_F(OrderingTest, NodeHeapTakesEqualMovesFirstThenFromTheBack) {
    mutablePosition.lastToSquare = NoSquare;
    const std::vector<Move> moves = RookMoves();
    const std::vector<Move> taken = TakeFromHeap(moves);
    // Ties leave the heap as it stands: move 0 is taken from the root, then 4 is put there and
    // taken, then 3, 2 and 1.
    const int expectedOrder[] = {0, 4, 3, 2, 1};
    ASSERT_EQ(taken.size(), moves.size());
    for (int i = 0; i < 5; i++) EXPECT_TRUE(SameMove(taken[i], moves[expectedOrder[i]])) << i;
}

// Compares the lists without regard to order: both copies are sorted by all five fields, so a lost
// or doubled move shows up.
bool SameMoves(std::vector<Move> a, std::vector<Move> b) {
    auto key = [](const Move& m) { return std::tuple(m.from, m.to, m.captured, m.promotion, m.flags); };
    auto less = [&](const Move& x, const Move& y) { return key(x) < key(y); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Move& x, const Move& y) { return SameMove(x, y); });
}

// A real list with captures, a promotion, a recapture and history credits.
TEST_F(OrderingTest, NodeHeapAndRootSortGiveBestFirst) {
    // Both c4xd5 and Nf4xd5 land here and count as recaptures; the pawn is the cheaper mover, so
    // pawnTakesQueen must come out first.
    mutablePosition.lastToSquare = Sq(4, 5);
    searchState.history[White][Sq(5, 1)][Sq(5, 2)] = 64;
    searchState.history[White][Sq(1, 1)][Sq(1, 4)] = 8;
    const std::vector<Move> moves = GeneratedMoves();
    ASSERT_GT(moves.size(), 20u);

    const std::vector<Move> taken = TakeFromHeap(moves);
    EXPECT_TRUE(SameMoves(taken, moves));
    // Neighbours may rank equal, so the check is for "not worse" and leaves the order of ties to
    // other tests.
    for (size_t i = 1; i < taken.size(); i++) EXPECT_LE(CompareMoves(taken[i - 1], taken[i]), 0) << i;
    EXPECT_TRUE(SameMove(taken[0], pawnTakesQueen));

    std::vector<Move> sorted = moves;
    SortRootMoves(sorted.data(), static_cast<int>(sorted.size()));
    EXPECT_TRUE(SameMoves(sorted, moves));
    for (size_t i = 1; i < sorted.size(); i++) EXPECT_LE(CompareMoves(sorted[i - 1], sorted[i]), 0) << i;
}

// Credits that move later moves ahead of earlier ones, as a search's would.
std::function<void(int)> CreditBetweenTakes(const std::vector<Move>& moves) {
    // Holds a reference, so the vector must outlive the returned function. The credits depend on
    // the number taken and on this unpermuted list, so two runs get the same ones as long as they
    // start alike: with 16 moves, takes 1, 2 and 3 credit indices 7, 14 and 5 by 8, 16 and 24.
    return [&moves](int taken) {
        const Move& move = moves[(taken * 7) % moves.size()];
        searchState.history[White][move.from][move.to] = static_cast<uint16_t>(searchState.history[White][move.from][move.to] + 8 * taken);
    };
}

// The picker's short cuts (the unique best before any heap, ranks kept where
// history cannot change) give the plain heap's order: with a unique best and
// with a tie at the top, with counters changing between takes and without.
TEST_F(OrderingTest, PickerTakesMovesInThePlainHeapOrder) {
    mutablePosition.lastToSquare = Sq(4, 5);
    std::vector<Move> generated = GeneratedMoves();
    std::vector<Move> quiet;
    for (const Move& move : generated)
        if (move.captured == Empty && move.promotion == Empty) quiet.push_back(move);
    ASSERT_GT(quiet.size(), 10u);
    const struct {
        const char* name;
        const std::vector<Move>* moves;
        bool keepRanks;
        bool changeHistory;
    } cases[] = {
        {"unique best, history changing", &generated, false, true},
        {"tie at the top, history changing", &quiet, false, true},
        {"unique best, ranks kept", &generated, true, false},
        {"tie at the top, ranks kept", &quiet, true, false},
    };
    for (const auto& c : cases) {
        const std::vector<Move>& moves = *c.moves;
        std::function<void(int)> afterTake = [](int) {};
        if (c.changeHistory) afterTake = CreditBetweenTakes(moves);
        ClearHistory();
        const std::vector<Move> expected = PlainHeapOrder(moves, afterTake);
        // The reference run may have raised counters through afterTake; unless they return to zero
        // the picker would start from another ranking.
        ClearHistory();
        const std::vector<Move> taken = TakeFromHeap(moves, c.keepRanks, afterTake);
        ASSERT_EQ(taken.size(), expected.size()) << c.name;
        for (size_t i = 0; i < taken.size(); i++) EXPECT_TRUE(SameMove(taken[i], expected[i])) << c.name << " " << i;
    }
    // One move, and two equal ones.
    for (size_t n : {size_t{1}, size_t{2}}) {
        const std::vector<Move> few(quiet.begin(), quiet.begin() + static_cast<std::ptrdiff_t>(n));
        const std::vector<Move> taken = TakeFromHeap(few, true);
        const std::vector<Move> expected = PlainHeapOrder(few, [](int) {});
        ASSERT_EQ(taken.size(), n);
        for (size_t i = 0; i < n; i++) EXPECT_TRUE(SameMove(taken[i], expected[i])) << n << " " << i;
    }
}

// Lists of every length up to sixteen, two rook moves and two knight moves
// taking turns, most of them equal: the picker must keep the plain heap's order of equal
// moves whatever the length, the credits read and the ranks' reuse.
TEST_F(OrderingTest, PickerKeepsTheHeapOrderOfEqualMovesAtEveryLength) {
    mutablePosition.lastToSquare = NoSquare;
    std::vector<Move> rookAndKnight;
    const Square rookTargets[] = {Sq(1, 2), Sq(1, 3), Sq(1, 4), Sq(1, 5), Sq(1, 6), Sq(1, 7), Sq(2, 1), Sq(3, 1)};
    const Square knightTargets[] = {Sq(4, 3), Sq(5, 2), Sq(7, 2), Sq(8, 3), Sq(8, 5), Sq(7, 6), Sq(5, 6), Sq(4, 5)};
    // Builds rook, rook, knight, knight four times over, so a prefix of two holds rooks alone and
    // one of four holds both movers.
    for (int i = 0; i < 8; i += 2) {
        for (int k : {i, i + 1}) rookAndKnight.push_back(Move{Sq(1, 1), rookTargets[k], Empty, Empty, 0});
        for (int k : {i, i + 1}) rookAndKnight.push_back(Move{Sq(6, 4), knightTargets[k], Empty, Empty, 0});
    }
    const struct {
        const char* name;
        std::function<uint16_t(int index, int count)> history;
    } credits[] = {
        {"movers alone", [](int, int) { return uint16_t{0}; }},
        {"every third credited", [](int index, int) { return uint16_t(index % 3 == 0 ? 8 : 0); }},
        {"pairs credited", [](int index, int) { return uint16_t(index / 2 % 2 == 1 ? 4 : 0); }},
        {"last move best", [](int index, int count) { return uint16_t(index == count - 1 ? 64 : 0); }},
        {"first and last tie at the top", [](int index, int count) {
             return uint16_t(index == 0 || index == count - 1 ? 64 : 0);
         }},
    };
    for (const auto& credit : credits) {
        // An even count leaves the last parent with one child and an odd count with two, so both
        // heap shapes are covered.
        for (int count = 2; count <= 16; count++) {
            const std::vector<Move> moves(rookAndKnight.begin(), rookAndKnight.begin() + count);
            // Called before each of the two runs, since CreditBetweenTakes changes the counters
            // during a run.
            auto setCredits = [&] {
                ClearHistory();
                for (int i = 0; i < count; i++) searchState.history[White][moves[i].from][moves[i].to] = credit.history(i, count);
            };
            for (bool keepRanks : {true, false}) {
                SCOPED_TRACE(testing::Message() << credit.name << ", " << count << " moves, keepRanks " << keepRanks);
                const std::function<void(int)> afterTake = keepRanks ? std::function<void(int)>([](int) {})
                                                                     : CreditBetweenTakes(moves);
                setCredits();
                const std::vector<Move> expected = PlainHeapOrder(moves, afterTake);
                setCredits();
                const std::vector<Move> taken = TakeFromHeap(moves, keepRanks, afterTake);
                ASSERT_EQ(taken.size(), expected.size());
                for (size_t i = 0; i < taken.size(); i++) EXPECT_TRUE(SameMove(taken[i], expected[i])) << i;
            }
        }
    }
}

TEST_F(OrderingTest, RootSortPlacesEqualMovesByTheHeapSort) {
    mutablePosition.lastToSquare = NoSquare;
    const std::vector<Move> moves = RookMoves();
    std::vector<Move> sorted = moves;
    SortRootMoves(sorted.data(), 5);
    // This is the node heap's order of five equal moves, 0, 4, 3, 2, 1, read backwards, as a heap
    // sort gives when it fills the list from the back.
    const int expectedOrder[] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; i++) EXPECT_TRUE(SameMove(sorted[i], moves[expectedOrder[i]])) << i;

    std::vector<Move> single = {rookToA3};
    SortRootMoves(single.data(), 1);
    EXPECT_TRUE(SameMove(single[0], rookToA3));
}

TEST_F(OrderingTest, MoveToFrontKeepsTheOrderOfTheOthers) {
    const std::vector<Move> moves = RookMoves();
    // The expected numbers are indices into the original list: the wanted move leads and those
    // before it shift back by one. A move that is not in the list must leave the order unchanged.
    struct Case {
        Move move;
        std::vector<int> expected;
    } cases[] = {
        {moves[3], {3, 0, 1, 2, 4}},
        {moves[0], {0, 1, 2, 3, 4}},
        {moves[4], {4, 0, 1, 2, 3}},
        {knightQuiet, {0, 1, 2, 3, 4}},
        // Equal squares but another flag is another move.
        {Move{moves[2].from, moves[2].to, Empty, Empty, DoubleStep}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Move> list = moves;
        MoveToFront(c.move, list.data(), 5);
        for (int i = 0; i < 5; i++) EXPECT_TRUE(SameMove(list[i], moves[c.expected[i]])) << i;
    }
}

}  // namespace
