// Material values, the piece-square tables scaled from the base table and
// their sums, start-up run again, and placing pieces.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "board/material.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "support/engine_setup.h"

namespace {

// The tests share the engine's global tables and position, which are initialised once for the
// suite. A test that depends on the position therefore sets it up or clears it itself.
class Material : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
};

TEST_F(Material, TableHoldsTheKindValueForBothColoursOnly) {
    const struct {
        PieceCode kind;
        uint16_t value;
    } kinds[] = {{Pawn, 100}, {Knight, 300}, {Bishop, 300}, {Rook, 500}, {Queen, 900}, {King, 3200}};
    // Six kinds in two colours give 12 non-zero entries. Together with the twelve values checked
    // below, this proves that the other codes under 128 hold zero.
    int nonZero = 0;
    for (int code = 0; code < 128; ++code) nonZero += materialTable[code] != 0;
    EXPECT_EQ(nonZero, 12);
    for (const auto& k : kinds) {
        EXPECT_EQ(materialTable[MakePiece(White, k.kind)], k.value);
        EXPECT_EQ(materialTable[MakePiece(Black, k.kind)], k.value);
    }
}

TEST_F(Material, InitialPositionSums) {
    ResetToInitialPosition();
    // Eight pawns 800, two knights 600, two bishops 600, two rooks 1000, a queen 900 and the king
    // 3200 make 7100.
    EXPECT_EQ(material[White], 7100u);
    EXPECT_EQ(material[Black], 7100u);
    EXPECT_EQ(positionalSum[White], 134);
    EXPECT_EQ(positionalSum[Black], 134);
    SetUpFen("4k3/8/8/8/8/8/8/4K2R b - - 0 1");
    EXPECT_EQ(material[Black], 3200u);  // a bare king
    // King 3200 plus rook 500. The side to move, Black here, has no part in the sums.
    EXPECT_EQ(material[White], 3700u);
}

// The base table in tenths of the pawn's 100, divided toward zero.
TEST_F(Material, TablesScaledFromTheBaseTable) {
    EXPECT_EQ(baseEvalTable[Sq("d4")], 160);
    // For example, d4 holds 160 in the base table and 16 in the knight table.
    EXPECT_EQ(knightEvalTable[White][Sq("a1")], 0);
    EXPECT_EQ(knightEvalTable[White][Sq("d4")], 16);
    EXPECT_EQ(bishopEvalTable[White][Sq("b7")], 3);
    EXPECT_EQ(rookEvalTable[Black][Sq("h6")], 2);
    EXPECT_EQ(queenEvalTable[Black][Sq("f3")], 8);
    // Index 0 is not a square of the board, and neither is the cell left of a1 checked at the end;
    // such border cells must hold zero.
    EXPECT_EQ(knightEvalTable[White][0], 0);
    // The pawn tables mirror each other by colour: White's e7 and Black's e2 are both one step
    // from promotion and share the value 49.
    EXPECT_EQ(pawnEvalTable[White][Sq("e7")], 49);
    EXPECT_EQ(pawnEvalTable[Black][Sq("e2")], 49);
    EXPECT_EQ(pawnEvalTable[White][Sq("a1")], 6);
    EXPECT_EQ(kingEvalTable[White][Sq("e1")], -4);
    EXPECT_EQ(kingEvalTable[Black][Sq("e1")], -4);
    EXPECT_EQ(kingEvalTable[Black][Sq("d5")], -16);
    EXPECT_EQ(knightEvalTable[Black][Sq("e5")], 16);
    EXPECT_EQ(queenEvalTable[White][Sq("c6")], 8);
    EXPECT_EQ(rookEvalTable[White][Sq("a1") - 1], 0);
}

// Start-up run again builds every table as the first run did: the
// piece-square tables are scaled from the constant base table, not in place.
TEST_F(Material, StartUpRunAgainLeavesTheTablesAsTheyWere) {
    const auto snapshot = [] {
        std::vector<int16_t> values;
        // Each range starts at White's or Black's first entry, whichever has index 0, and runs
        // over 2 * SquareCount values, so both colours are compared, border cells included.
        for (const PieceSquareTable* table :
             {&pawnEvalTable, &knightEvalTable, &bishopEvalTable, &rookEvalTable, &queenEvalTable, &kingEvalTable})
            values.insert(values.end(), &(*table)[0][0], &(*table)[0][0] + 2 * SquareCount);
        values.insert(values.end(), std::begin(materialTable), std::end(materialTable));
        return values;
    };
    // Taken before the second start-up. Scaling in place would show up as a difference: 16 on d4
    // would shrink to 1.
    const std::vector<int16_t> first = snapshot();
    InitEngineForTests();
    EXPECT_EQ(snapshot(), first);
    // Start-up also leaves the initial position set up again, with its sum computed once and not
    // added to the old one.
    EXPECT_EQ(positionalSum[White], 134);
}

TEST_F(Material, SumOfEmptyListsIsZeroAndPrintsNothing) {
    // Capturing starts before ClearPosition, so output from clearing would fail the test as well
    // as output from the sums.
    testing::internal::CaptureStdout();
    ClearPosition();
    EXPECT_EQ(ComputePositionalSum(White), 0);
    EXPECT_EQ(ComputePositionalSum(Black), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(positionalSum[White], 0);
    EXPECT_EQ(positionalSum[Black], 0);
}

TEST_F(Material, GetEvalTableSelectsByKindAndReportsCodesWithoutOne) {
    EXPECT_EQ(GetEvalTable(MakePiece(White, Pawn)), pawnEvalTable[White]);
    EXPECT_EQ(GetEvalTable(MakePiece(Black, Bishop)), bishopEvalTable[Black]);
    EXPECT_EQ(GetEvalTable(MakePiece(White, King)), kingEvalTable[White]);
    testing::internal::CaptureStdout();
    // OffBoard is 128, just past the codes that materialTable covers. The call reports it but
    // still returns a readable table with zero on d4, so the result can be indexed like any other.
    const int16_t* none = GetEvalTable(OffBoard);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: wrong piece 128 in GetEvalTable\n");
    EXPECT_EQ(none[Sq("d4")], 0);
}

TEST_F(Material, PlacePieceUpdatesListBoardMaterialSumAndKey) {
    testing::internal::CaptureStdout();
    ClearPosition();
    // The king goes first and takes list slot 0, which puts the queen in slot 1; the index checks
    // below depend on this order.
    PlacePiece(Sq("g7"), MakePiece(Black, King));
    PlacePiece(Sq("c3"), MakePiece(Black, Queen));
    // Ends the capture and drops the text, as this test makes no claim about output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pieceCount[Black], 2);
    EXPECT_EQ(pieceList[Black][1].square, Sq("c3"));
    EXPECT_EQ(pieceList[Black][1].code, MakePiece(Black, Queen));
    EXPECT_EQ(pieceIndex[Sq("c3")], 1);
    EXPECT_EQ(board[Sq("c3")], MakePiece(Black, Queen));
    EXPECT_EQ(kingSquare[Black], Sq("g7"));
    // King 3200 plus queen 900.
    EXPECT_EQ(material[Black], 4100u);
    // The expected key is built from the two piece keys alone, so it matches only if ClearPosition
    // leaves the key at zero and placing a piece mixes in nothing else.
    HashKey key = kingHashTable[Black][Sq("g7")];
    XorKey(key, queenHashTable[Black][Sq("c3")]);
    EXPECT_TRUE(SameKey(positionKey[0], key));
    EXPECT_EQ(positionalSum[Black], kingEvalTable[Black][Sq("g7")] + queenEvalTable[Black][Sq("c3")]);
    // Without this check, the comparison above would also pass if the tables were unfilled and
    // both sides were zero.
    EXPECT_NE(positionalSum[Black], 0);
}

}  // namespace
