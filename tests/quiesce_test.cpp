#include <gtest/gtest.h>

#include "base/settings.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/lines.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/searchstate.h"
#include "search/standpat.h"
#include "support/engine_setup.h"

namespace {

constexpr int16_t Full = 16000;

// White to move: c4xd5 and Nb4xd5 take the same knight, Ng6xh8 takes the
// queen. After any of the three Black has nothing to take unless the queen is
// still there (then Nd5xb4).
const char* const threeCapturesFen = "k6q/8/6N1/3n4/1NP5/8/8/4K3 w - - 0 1";
const char* const twoCapturesFen = "k7/8/8/3n4/1NP5/8/8/4K3 w - - 0 1";
const Move pawnTakesKnight{83, 100, 4, Empty, Capture};    // c4xd5
const Move knightTakesKnight{82, 100, 4, Empty, Capture};  // Nb4xd5
const Move knightTakesQueen{119, 152, 32, Empty, Capture}; // Ng6xh8
const Square d5 = 100;

// Each test checks that the search leaves no move list and exactly its line's
// PathMoves alive; the table is off, so StandPat does not probe.
class QuiesceTest : public testing::Test {
protected:
    PathMove* line = nullptr;
    uint16_t listsAtStart = 0;
    uint16_t pathsAtStart = 0;

    void SetUp() override {
        ResetToInitialPosition();
        settings = Settings{};
        settings.transpo = 0;
        searchState.counts = SearchCounts{};
        searchState.startPly = 0;
            listsAtStart = allocatedMoveLists;
        pathsAtStart = searchState.lines.allocated;
    }
    void TearDown() override {
        EXPECT_EQ(allocatedMoveLists, listsAtStart);
        EXPECT_EQ(searchState.lines.allocated, pathsAtStart + LineLength());
        if (line != nullptr) FreeLine(line);
        EXPECT_EQ(searchState.lines.allocated, pathsAtStart);
        settings = Settings{};
        ResetToInitialPosition();
    }
    int LineLength() const {
        int length = 0;
        for (const PathMove* node = line; node != nullptr; node = node->next) length++;
        return length;
    }
    int16_t Search(int16_t alpha, int16_t beta) { return Quiesce(alpha, beta, &line, ProbeYourself); }
    static PathMove* LineOf(const Move& move) { return NewPathMove(move, nullptr); }
};

TEST_F(QuiesceTest, StandPatAtOrAboveBetaReturnsAtOnceAndEmptiesTheSlot) {
    line = LineOf(Move{53, 69, Empty, Empty, DoubleStep});
    line->next = LineOf(Move{133, 117, Empty, Empty, 0});
    EXPECT_EQ(Search(-Full, 0), 0);  // the initial position stands at 0
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(searchState.counts.leaves, 1u);
    EXPECT_EQ(searchState.counts.nodes, 1u);
    EXPECT_EQ(searchState.counts.interior, 0u);
    EXPECT_EQ(searchState.counts.quiescence, 0u);
}

TEST_F(QuiesceTest, PositionWithoutCapturesReturnsTheStandPatValue) {
    EXPECT_EQ(Search(-Full, Full), 0);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(searchState.counts.leaves, 1u);
    EXPECT_EQ(searchState.counts.nodes, 1u);
    EXPECT_EQ(searchState.counts.interior, 0u);
}

TEST_F(QuiesceTest, MateAndStalemateAreScoredByTheEvaluation) {
    SetUpFen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_EQ(Search(-Full, Full), -10000);
    EXPECT_EQ(line, nullptr);
    SetUpFen("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
    EXPECT_EQ(Search(-Full, Full), 0);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(searchState.counts.leaves, 2u);
    EXPECT_EQ(searchState.counts.interior, 0u);
}

// In check every evasion is searched, quiet ones included, from the
// in-check marker upwards; with two checkers only the king moves. White has
// nothing but the king, so each evasion ends in a leaf.
TEST_F(QuiesceTest, InCheckSearchesEveryEvasion) {
    struct CheckCase {
        const char* fen;
        uint32_t evasions;
    };
    const CheckCase cases[] = {
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", 3},    // Kd2, Ke2, Kf2
        {"4k3/8/8/8/8/5n2/8/4K2r w - - 0 1", 2},  // double check: Ke2, Kf2
    };
    for (const CheckCase& c : cases) {
        SetUpFen(c.fen);
        searchState.counts = SearchCounts{};
        int16_t value = Search(-Full, Full);
        EXPECT_GT(value, -Full) << c.fen;
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->move.from, 37) << "a king step";
        EXPECT_EQ(line->move.flags & Capture, 0);
        EXPECT_EQ(searchState.counts.interior, 1u);
        EXPECT_EQ(searchState.counts.quiescence, 1u);
        EXPECT_EQ(searchState.counts.leaves, c.evasions) << c.fen;
        EXPECT_EQ(searchState.counts.nodes, c.evasions + 1);
        FreeLine(line);
        line = nullptr;
    }
    // Capturing the checker is among the evasions and wins here.
    SetUpFen("4k3/8/8/8/8/8/1B6/r3K3 w - - 0 1");
    Search(-Full, Full);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(SameMove(line->move, Move{50, 33, 16, Empty, Capture}));
}

// Evasions that rank equal under CompareMoves are taken in the order the
// node heap leaves them, so the list must be the generator's, in its order:
// with beta just above the in-check marker the first evasion cuts off.
TEST_F(QuiesceTest, EvasionsAreTakenInTheNodeSearchOrder) {
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/r3K3 w - - 0 1",      // king steps only
        "4k3/8/8/8/8/N1N5/8/r3K3 w - - 0 1",   // knights block on b1 and d1
        "4k3/8/8/8/8/5n2/8/4K2r w - - 0 1",    // double check
    };
    for (const char* fen : fens) {
        SetUpFen(fen);
        uint8_t count = 0;
        Move* list = nullptr;
        GenerateMoves(count, list);
        ASSERT_GT(count, 1) << fen;
        Move expected;
        MovePicker(list, count, true).Next(expected);
        FreeMoveList(list);

        Search(-Full, static_cast<int16_t>(-Full + 1));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(SameMove(line->move, expected)) << fen << ": " << PathMoveText(line).text;
        FreeLine(line);
        line = nullptr;
    }
}

// A window just above the stand-pat value makes the first capture searched
// cut off, so the line shows which capture went first.
TEST_F(QuiesceTest, CapturesOnTheLastToSquareComeFirstThenByCapturedPieceAndMover) {
    struct OrderCase {
        const char* fen;
        Square lastTo;
        Move first;
        uint32_t nodes;  // of the first capture's subtree and the node itself
    };
    const OrderCase cases[] = {
        {threeCapturesFen, d5, pawnTakesKnight, 2},  // before the queen capture
        {threeCapturesFen, 0, knightTakesQueen, 3},  // Black answers Nxb4
        {twoCapturesFen, 0, pawnTakesKnight, 2},     // same victim: the pawn first
    };
    for (const OrderCase& c : cases) {
        SetUpFen(c.fen);
        mutablePosition.lastToSquare = c.lastTo;
        int16_t standPat = StandPat(NoTableInfo);
        searchState.counts = SearchCounts{};
        int16_t value = Search(standPat, static_cast<int16_t>(standPat + 1));
        EXPECT_GT(value, standPat) << c.fen;
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(SameMove(line->move, c.first)) << c.fen << " first " << PathMoveText(line).text;
        EXPECT_STREQ(PathMoveText(line).text, FormatMoveText(c.first).text);
        EXPECT_EQ(searchState.counts.nodes, c.nodes) << "cut off after the first capture";
        FreeLine(line);
        line = nullptr;
    }
}

TEST_F(QuiesceTest, RefutationMoveIsSearchedFirstAndOnlyOnce) {
    SetUpFen(twoCapturesFen);
    int16_t standPat = StandPat(NoTableInfo);

    // First: with a cutting window it is the only move searched.
    searchState.counts = SearchCounts{};
    line = LineOf(knightTakesKnight);
    Search(standPat, static_cast<int16_t>(standPat + 1));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(SameMove(line->move, knightTakesKnight));
    EXPECT_EQ(searchState.counts.nodes, 2u);
    FreeLine(line);

    // Once: both captures end in a leaf, so the node and its two children
    // make three nodes when the refutation is skipped in the list.
    searchState.counts = SearchCounts{};
    line = LineOf(knightTakesKnight);
    Search(-Full, Full);
    EXPECT_EQ(searchState.counts.nodes, 3u);
    EXPECT_EQ(searchState.counts.leaves, 2u);
    EXPECT_EQ(searchState.counts.quiescence, 1u);
    ASSERT_NE(line, nullptr);
}

TEST_F(QuiesceTest, RefutationThatFailsLowIsDroppedFromTheSlot) {
    SetUpFen(threeCapturesFen);
    const Move kingStep{37, 36, Empty, Empty, 0};  // Ke1-d1 lets Black take on b4
    line = LineOf(kingStep);
    line->next = LineOf(Move{100, 82, 5, Empty, Capture});
    int16_t value = Search(-Full, Full);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(SameMove(line->move, kingStep));
    EXPECT_TRUE(SameMove(line->move, knightTakesQueen));
    EXPECT_GT(value, StandPat(NoTableInfo));
}

TEST_F(QuiesceTest, RefutationIsIgnoredWhenSwitchedOff) {
    SetUpFen(twoCapturesFen);
    settings.ref = 0;
    int16_t standPat = StandPat(NoTableInfo);
    searchState.counts = SearchCounts{};
    line = LineOf(knightTakesKnight);
    Search(standPat, static_cast<int16_t>(standPat + 1));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(SameMove(line->move, pawnTakesKnight));
}

// The line is the principal variation: every move in it is playable in turn,
// and node counters add up.
TEST_F(QuiesceTest, LineAndCountersDescribeTheSearch) {
    SetUpFen(threeCapturesFen);
    int16_t value = Search(-Full, Full);
    EXPECT_GT(value, StandPat(NoTableInfo));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(SameMove(line->move, knightTakesQueen));
    EXPECT_GE(LineLength(), 1);
    EXPECT_GE(searchState.counts.interior, 2u);  // the root and Black's reply with Nxb4
    EXPECT_EQ(searchState.counts.quiescence, searchState.counts.interior);
    EXPECT_EQ(searchState.counts.nodes, searchState.counts.interior + searchState.counts.leaves);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(sideToMove, White);
}

}  // namespace
