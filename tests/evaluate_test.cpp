#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "base/settings.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/moveexists.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/searchstate.h"
#include "search/standpat.h"
#include "support/engine_setup.h"
#include "support/table_fixture.h"
#include "table/ttable.h"

namespace {

// The table information of a caller's probe that found this entry.
TableInfo StoredEntry(int depth, int16_t value, uint8_t bound, uint32_t count) {
    return StoredTableInfo(TtResult{static_cast<uint8_t>(depth), bound, value, count, 0});
}

constexpr int16_t InCheckMarker = -16000;
constexpr int16_t MatedAtRoot = -10000;

// The table stays off unless a test allocates one: StandPat's own probe
// needs it.
class EvaluateTest : public testing::Test {
protected:
    void SetUp() override {
        ResetToInitialPosition();
        settings = Settings{};
        settings.transpo = 0;
        searchState.counts = SearchCounts{};
        searchState.startPly = 0;
    }
    void TearDown() override {
        settings = Settings{};
        ResetToInitialPosition();
    }
    // Plays a move given by its squares, e.g. "e2e4", as the generator makes it.
    static void Play(const char* text) {
        Square from = MakeSquare(text[0] - 'a' + 1, text[1] - '0');
        Square to = MakeSquare(text[2] - 'a' + 1, text[3] - '0');
        uint8_t count = 0;
        Move* list = nullptr;
        GenerateMoves(count, list);
        int found = -1;
        for (int i = 0; i < count && found < 0; i++) {
            if (list[i].from == from && list[i].to == to) found = i;
        }
        ASSERT_GE(found, 0) << text;
        Move move = list[found];
        FreeMoveList(list);
        MakeMove(move);
    }
};

TEST_F(EvaluateTest, InitialPositionIsBalanced) {
    EXPECT_EQ(StandPat(NoTableInfo), 0);
}

// What the legal-move test decides, whatever the material: the expected
// value is the mate score, 0, the in-check marker, or the balance (any value
// but those; here always negative, as the side to move is behind).
enum class Outcome { Mated, Stalemate, InCheck, Balance };

struct PositionCase {
    const char* name;
    const char* fen;
    Outcome outcome;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

const PositionCase positionCases[] = {
    {"foolsMate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", Outcome::Mated},
    {"queenStalemate", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", Outcome::Stalemate},
    {"checkWithThreeQueensAhead", "4k3/8/8/8/7b/8/8/QQQ1K3 w - - 0 1", Outcome::InCheck},
    {"checkWhileBehind", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", Outcome::InCheck},
    {"doubleCheckKingEscapes", "4k3/8/8/8/8/5n2/8/4K2r w - - 0 1", Outcome::InCheck},
    {"doubleCheckMate", "4k3/8/8/8/8/3n4/3PP3/r3K3 w - - 0 1", Outcome::Mated},
    // The king's only way out of the file check would be castling.
    {"castlingDoesNotEscapeCheck", "4r2k/8/8/8/8/7b/3P1P2/3RK2R w K - 0 1", Outcome::Mated},
    {"backRankMate", "k7/8/8/8/8/8/6PP/r6K w - - 0 1", Outcome::Mated},
    // Pins: the knight and the diagonally pinned rook cannot move, the bishop
    // can still move along the pin diagonal.
    {"pinnedKnight", "b7/8/8/8/8/6p1/4n1N1/2k4K w - - 0 1", Outcome::Stalemate},
    {"diagonallyPinnedRook", "b7/8/8/8/8/6p1/4n1R1/2k4K w - - 0 1", Outcome::Stalemate},
    {"bishopPinnedAlongItsDiagonal", "b7/8/8/8/8/6p1/4n1B1/2k4K w - - 0 1", Outcome::Balance},
    // A pawn pinned across its file cannot step, though the square ahead is
    // empty; pinned along it, it can.
    {"pawnPinnedOnADiagonal", "b7/8/8/8/8/8/4n1P1/2k2n1K w - - 0 1", Outcome::Stalemate},
    {"pawnPinnedAlongItsFile", "k5rr/8/8/8/8/4n3/r5P1/6K1 w - - 0 1", Outcome::Balance},
    // En passant as the only move: refused when the two pawns shield the king
    // from a rook on their rank.
    {"enPassantShieldsKingFromRook", "2b1k3/p7/1n6/KPp4r/8/8/8/8 w - c6 0 1", Outcome::Stalemate},
    {"enPassantWithRookElsewhere", "2b1k3/p7/1n5r/KPp5/8/8/8/8 w - c6 0 1", Outcome::Balance},
    {"enPassantWithEmptyRank", "2b1k3/p7/1n6/KPp5/8/8/8/8 w - c6 0 1", Outcome::Balance},
    {"enPassantCapturesTheChecker", "4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", Outcome::InCheck},
};

class EvaluatePositionTest : public EvaluateTest, public testing::WithParamInterface<PositionCase> {};

TEST_P(EvaluatePositionTest, LegalMoveTestDecidesTheKindOfResult) {
    const PositionCase& c = GetParam();
    SetUpFen(c.fen);
    PieceCode before[BoardSize];
    memcpy(before, board, sizeof before);
    // A stored exact value must not change a mate, a stalemate or a check.
    for (bool withEntry : {false, true}) {
        int16_t value = withEntry ? StandPat(StoredEntry(3, 500, ExactValue, 0)) : StandPat(NoTableInfo);
        switch (c.outcome) {
        case Outcome::Mated: EXPECT_EQ(value, MatedAtRoot); break;
        case Outcome::Stalemate: EXPECT_EQ(value, 0); break;
        case Outcome::InCheck: EXPECT_EQ(value, InCheckMarker); break;
        case Outcome::Balance:
            if (!withEntry) {
                EXPECT_LT(value, 0);
            } else {
                EXPECT_EQ(value, 500);
            }
            EXPECT_GT(value, InCheckMarker);
            break;
        }
    }
    EXPECT_EQ(memcmp(before, board, sizeof before), 0) << "lifted pieces are put back";
}

INSTANTIATE_TEST_SUITE_P(Positions, EvaluatePositionTest, testing::ValuesIn(positionCases),
                         [](const testing::TestParamInfo<PositionCase>& info) { return info.param.name; });

// The generator is the oracle: over every position of a few shallow trees
// rich in pins, checks, en passant, castling and promotions, StandPat must
// see a move exactly when the generator lists one.
class EvaluateAgreesWithGenerator : public EvaluateTest {
protected:
    int mismatches = 0;
    int mates = 0;
    int stalemates = 0;
    int checks = 0;
    std::string firstMismatch;

    void Walk(int depth) {
        uint8_t count = 0;
        Move* list = nullptr;
        GenerateMoves(count, list);
        bool inCheck = FindChecksAndPins().checkCount != 0;
        int side = sideToMove;
        int16_t balance = static_cast<int16_t>(static_cast<uint16_t>(material[side]) + positionalSum[side] -
                                               static_cast<uint16_t>(material[1 - side]) - positionalSum[1 - side]);
        int16_t expected = count == 0 ? (inCheck ? static_cast<int16_t>(ply - 10000) : int16_t{0})
                                      : (inCheck ? InCheckMarker : balance);
        int16_t value = StandPat(NoTableInfo);
        if (value != expected && mismatches++ == 0) {
            firstMismatch = "ply " + std::to_string(ply) + ": " + std::to_string(value) + " instead of " +
                            std::to_string(expected) + " after " + (ply > 0 ? RecordedMoveText(ply - 1) : "set-up");
        }
        if (count == 0) (inCheck ? mates : stalemates)++;
        if (inCheck) checks++;
        if (count == 0) return;
        if (depth > 0) {
            for (int i = 0; i < count; i++) {
                MakeMove(list[i]);
                Walk(depth - 1);
                UnmakeMove();
            }
        }
        FreeMoveList(list);
    }
};

TEST_F(EvaluateAgreesWithGenerator, OnEveryPositionOfShallowTrees) {
    struct Tree {
        const char* fen;
        int depth;
    };
    const Tree trees[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        {"7k/8/8/8/8/8/5Q2/K7 w - - 0 1", 3},
    };
    for (const Tree& tree : trees) {
        SetUpFen(tree.fen);
        Walk(tree.depth);
        EXPECT_EQ(mismatches, 0) << tree.fen << ": " << firstMismatch;
        mismatches = 0;
    }
    EXPECT_GT(mates, 0);
    EXPECT_GT(stalemates, 0);
    EXPECT_GT(checks, 0);
}

TEST_F(EvaluateTest, MateScoreCountsPliesFromTheSearchRoot) {
    for (const char* move : {"f2f3", "e7e5", "g2g4", "d8h4"}) Play(move);
    ASSERT_EQ(ply, 4);
    searchState.startPly = 3;
    EXPECT_EQ(StandPat(NoTableInfo), -9999);
    searchState.startPly = 0;
    EXPECT_EQ(StandPat(NoTableInfo), -9996);
}

// Bounds from the caller's probe tighten the balance; BigAll credits the
// entry's subtree to the node count and the credited count alike.
struct BoundCase {
    const char* name;
    int depth;   // of the stored entry; -1: none handed over
    int offset;  // stored value = balance + offset
    uint8_t bound;
    bool useValues;
    uint8_t scheme;
    int expectedOffset;
    uint32_t credit;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

const BoundCase boundCases[] = {
    {"noTableInfo", -1, 50, ExactValue, true, SchemeBigAll, 0, 0},
    {"exactAbove", 3, 50, ExactValue, true, SchemeBigAll, 50, 1000},
    {"exactBelow", 0, -50, ExactValue, true, SchemeBigAll, -50, 1000},
    {"upperBelowTightens", 3, -50, UpperBound, true, SchemeBigAll, -50, 1000},
    {"upperAboveKeepsScore", 3, 50, UpperBound, true, SchemeBigAll, 0, 1000},
    {"lowerBelowKeepsScore", 3, -50, LowerBound, true, SchemeBigAll, 0, 1000},
    {"lowerAboveTightens", 3, 50, LowerBound, true, SchemeBigAll, 50, 1000},
    {"emptyFlagKeepsScore", 3, 50, NoEntry, true, SchemeBigAll, 0, 1000},
    {"valuesSwitchedOff", 3, 50, ExactValue, false, SchemeBigAll, 0, 0},
    {"big1CreditsNothing", 3, 50, LowerBound, true, SchemeBig1, 50, 0},
    {"deepCreditsNothing", 3, -50, UpperBound, true, SchemeDeep, -50, 0},
};

class EvaluateBoundTest : public EvaluateTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(EvaluateBoundTest, StoredBoundTightensTheBalance) {
    const BoundCase& c = GetParam();
    SetUpFen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    int16_t balance = StandPat(NoTableInfo);
    ASSERT_GT(balance, 0);
    settings.ttValue = c.useValues;
    AllocateTable(TableOf(12, false, c.scheme));
    searchState.counts.nodes = 5;
    const int16_t stored = static_cast<int16_t>(balance + c.offset);
    int16_t value = StandPat(c.depth < 0 ? NoTableInfo : StoredEntry(c.depth, stored, c.bound, 1000));
    EXPECT_EQ(value, balance + c.expectedOffset);
    EXPECT_EQ(searchState.counts.nodes, 5 + c.credit);
    EXPECT_EQ(searchState.counts.credited, c.credit);
}

INSTANTIATE_TEST_SUITE_P(Bounds, EvaluateBoundTest, testing::ValuesIn(boundCases),
                         [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

class EvaluateProbeTest : public EvaluateTest {
protected:
    void SetUp() override {
        EvaluateTest::SetUp();
        settings.transpo = 1;
        AllocateTable(TableOf(12, false));
    }
};

TEST_F(EvaluateProbeTest, OwnProbeUsesTheEntryForTheCurrentPosition) {
    SetUpFen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    int16_t balance = StandPat(NoTableInfo);
    EXPECT_EQ(StandPat(ProbeYourself), balance);  // nothing stored yet
    EXPECT_EQ(transpositionTable.Events().reads, 1u);
    EXPECT_EQ(transpositionTable.Events().hits, 0u);

    transpositionTable.Store(positionKey[ply], ExactValue, 2, 321, Move{37, 38, Empty, Empty, 0}, 40);
    searchState.counts = SearchCounts{};
    transpositionTable.ResetEvents();
    EXPECT_EQ(StandPat(ProbeYourself), 321);
    EXPECT_EQ(transpositionTable.Events().reads, 1u);
    EXPECT_EQ(transpositionTable.Events().hits, 1u);
    EXPECT_EQ(searchState.counts.nodes, 40u);  // BigAll is the default scheme
    EXPECT_EQ(searchState.counts.credited, 40u);

    settings.transpo = 0;
    transpositionTable.ResetEvents();
    EXPECT_EQ(StandPat(ProbeYourself), balance);
    EXPECT_EQ(transpositionTable.Events().reads, 0u);
}

TEST_F(EvaluateProbeTest, OwnProbeCountsMatesFromTheRoot) {
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"}) Play(move);
    for (int16_t stored : {int16_t{9950}, int16_t{-9950}}) {
        // Written at the root of its search, so held as it is.
        transpositionTable.Store(positionKey[ply], ExactValue, 1, stored, Move{151, 150, Empty, Empty, 0}, 1);
        searchState.startPly = static_cast<uint16_t>(ply - 5);  // read five plies below the root
        EXPECT_EQ(StandPat(ProbeYourself), stored > 0 ? 9945 : -9945);
    }
}

TEST_F(EvaluateTest, KingAndPawnMoveTestsRestoreTheBoard) {
    SetUpFen("2b1k3/p7/1n6/KPp4r/8/8/8/8 w - c6 0 1");
    const ChecksAndPins checks = FindChecksAndPins();
    PieceCode before[BoardSize];
    memcpy(before, board, sizeof before);
    EXPECT_FALSE(KingHasMove(checks, MakeSquare(1, 5)));
    EXPECT_FALSE(PawnHasMove(checks, MakeSquare(2, 5)));
    EXPECT_EQ(memcmp(before, board, sizeof before), 0);
}

}  // namespace
