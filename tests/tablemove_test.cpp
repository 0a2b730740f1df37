#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/movetext.h"
#include "search/searchstate.h"
#include "search/tablemove.h"
#include "support/engine_setup.h"
#include "support/table_fixture.h"
#include "table/ttable.h"

namespace {

const Move e2e4{53, 85, Empty, Empty, DoubleStep};

// The search's side of the table's moves: completed from the board, then
// checked against it.
using TableMoveTest = TableTest;

struct PackCase {
    const char* fen;
    Move move;
};

// Captured piece and promotion colour come back from the board and the side
// to move, so each move is unpacked in the position it was made for.
TEST_F(TableMoveTest, PackedMovesUnpackToTheSameMoveInTheirPosition) {
    const PackCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", e2e4},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {114, 146, Empty, 5, Promotion}},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {114, 145, 16, 33, Promotion | Capture}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {101, 116, 2, Empty, EnPassant | Capture}},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", {37, 39, Empty, Empty, CastleShort}},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", {149, 147, Empty, Empty, CastleLong}},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", {49, 33, Empty, 16, Promotion}},
        {"4k3/8/8/8/3q4/8/8/3RK3 b - - 0 1", {84, 36, 17, Empty, Capture}},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {37, 38, Empty, Empty, 0}},
    };
    for (const PackCase& c : cases) {
        SetUpFen(c.fen);
        Move back = MoveFromTable(PackMove(c.move) | 12345u);
        EXPECT_TRUE(SameMove(back, c.move)) << c.fen << " move " << c.move.from << "-" << c.move.to;
    }
}

struct MoveCheckCase {
    const char* name;
    const char* fen;
    Move move;
    bool fits;
};

void PrintTo(const MoveCheckCase& c, std::ostream* os) { *os << c.name; }

const char* const initialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const MoveCheckCase moveCheckCases[] = {
    {"ownPawnPush", initialFen, e2e4, true},
    {"fromEmptySquare", initialFen, {69, 85, Empty, Empty, 0}, false},
    {"fromOpponentPiece", initialFen, {133, 117, Empty, Empty, 0}, false},
    {"quietOntoOwnPiece", initialFen, {39, 53, Empty, Empty, 0}, false},
    {"captureOfOwnPiece", initialFen, {39, 53, 3, Empty, Capture}, false},
    {"captureOfOpponent", "4k3/8/8/8/3q4/8/8/3RK3 w - - 0 1", {36, 84, 32, Empty, Capture}, true},
    {"enPassantOntoEmpty", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {101, 116, 2, Empty, EnPassant | Capture}, true},
    // A move that the three board tests let through but MakeMove could not
    // take back exactly: it must be refused as well.
    {"captureOfNothing", initialFen, {53, 69, Empty, Empty, Capture}, false},
    {"enPassantWithoutVictim", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", {101, 116, 2, Empty, EnPassant | Capture}, false},
    {"captureOfKing", "4k3/4p3/8/8/8/8/8/4R1K1 w - - 0 1", {37, 149, 64, Empty, Capture}, false},
    {"promotionOfRook", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {33, 145, Empty, 33, Promotion}, false},
    {"castlingWithoutRight", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", {37, 39, Empty, Empty, CastleShort}, false},
    {"castlingByRook", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", {40, 38, Empty, Empty, CastleShort}, false},
    {"castlingWithRight", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", {37, 39, Empty, Empty, CastleShort}, true},
};

class MoveCheckTest : public TableMoveTest, public testing::WithParamInterface<MoveCheckCase> {};

TEST_P(MoveCheckTest, AcceptsOnlyMovesThatFitTheBoard) {
    const MoveCheckCase& c = GetParam();
    SetUpFen(c.fen);
    std::string expected = c.fits ? "" : "Illegal move " + std::string(FormatMoveText(c.move).text) + "\n";
    testing::internal::CaptureStdout();
    bool fits = TableMoveFits(c.move);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fits, c.fits);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(searchState.counts.illegalTableMoves, c.fits ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveCheckTest, testing::ValuesIn(moveCheckCases),
                         [](const testing::TestParamInfo<MoveCheckCase>& info) { return info.param.name; });

// The realistic way a move fails: an entry written for one position found
// under the same key in another.
TEST_F(TableMoveTest, MoveFromAnotherPositionWithTheSameKeyIsReported) {
    AllocateTable(TableOf(12, false));
    table.Store(HashKey{9, 9}, ExactValue, 4, 0, {39, 70, Empty, Empty, 0}, 1);  // g1-f3 where it was legal
    SetUpFen("4k3/8/8/8/8/5P2/8/4K1N1 w - - 0 1");                              // f3 holds an own pawn
    TtResult result;
    ASSERT_TRUE(table.Probe(HashKey{9, 9}, result));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(TableMoveFits(MoveFromTable(result.move)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move  g1-f3 \n");
    EXPECT_EQ(searchState.counts.illegalTableMoves, 1u);
}

// With the shadow key, a stored move must be legal here: a move that fits
// the board but leaves the own king in check is refused, counted, and not
// printed; without it only the board test applies, which prints.
TEST_F(TableMoveTest, StoredMovesMustBeLegalAndAreCountedQuietly) {
    struct MoveCase {
        const char* fen;
        Move move;
        bool fitsBoard;  // passes the board test alone
        bool legal;
    };
    const MoveCase cases[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", {53, 86, Empty, Empty, 0}, true, false},   // pinned knight
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", {37, 36, Empty, Empty, 0}, true, false},     // king into check
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {33, 145, Empty, Empty, 0}, true, true},      // rook a1-a8
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", {33, 145, Empty, Empty, 0}, true, false},    // through a pawn
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", {37, 39, Empty, Empty, CastleShort}, true, true},
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", {37, 39, Empty, Empty, CastleShort}, true, false},  // bishop on f1
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {69, 85, Empty, Empty, 0}, false, false},
    };
    for (bool shadow : {false, true}) {
        for (const MoveCase& c : cases) {
            TableSettings settings = TableOf(10, false, SchemeNew);
            settings.verificationBits = shadow ? 64 : NoCheckBits;
            AllocateTable(settings);
            SetUpFen(c.fen);
            searchState.counts = SearchCounts{};
            const bool expected = shadow ? c.legal : c.fitsBoard;
            testing::internal::CaptureStdout();
            EXPECT_EQ(TableMoveFits(c.move), expected) << c.fen << (shadow ? " with" : " without") << " shadow";
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(printed.empty(), shadow || expected) << c.fen;
            EXPECT_EQ(searchState.counts.table.rejectedMoves, shadow && !expected ? 1u : 0u) << c.fen;
            EXPECT_EQ(searchState.counts.illegalTableMoves, expected ? 0u : 1u) << c.fen;
        }
    }
}

}  // namespace
