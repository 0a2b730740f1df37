// The from-scratch consistency check catches each kind of corruption.
#include <gtest/gtest.h>

#include <functional>

#include "board/invariants.h"
#include "board/material.h"
#include "board/position.h"
#include "board/rays.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "support/engine_setup.h"

namespace {

// The corruptions write the position itself, as none of its writers would.
Position& raw = mutablePosition;

// The starting position has kings and rooks at home, all four castling rights and an en-passant
// square, so the corruptions have pieces, rights and a target square to damage. The position is
// global, so a test that spoils it calls SetUp again before it ends.
class Invariants : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
    void SetUp() override { SetUpFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"); }
};

TEST_F(Invariants, EachCorruptionIsFound) {
    struct Case {
        const char* what;
        // The lambdas run later, inside the loop, so a read such as pieceList[White][0].square
        // sees the position just set up. The squares depend on the FEN: a1, a8, e1 and e5 are
        // occupied there and c4 is empty.
        std::function<void()> corrupt;
    } cases[] = {
        {"piece changed on the board", [] { raw.board[Sq("a1")] = MakePiece(White, Queen); }},
        {"piece added to the board only", [] { raw.board[Sq("c4")] = MakePiece(Black, Knight); }},
        {"off-board entry changed", [] { raw.board[Sq("a1") - 1] = Empty; }},
        {"occupancy without the piece", [] { raw.occupied &= ~squareBits[Sq("e5")]; }},
        {"occupancy of an empty square", [] { raw.occupied |= squareBits[Sq("c4")]; }},
        {"wrong piece index", [] { raw.pieceIndex[pieceList[White][0].square] = 3; }},
        {"wrong king square", [] { raw.kingSquare[Black] = Sq("d8"); }},
        {"wrong material", [] { raw.material[White] += 1; }},
        {"wrong positional sum", [] { raw.positionalSum[Black] = static_cast<int16_t>(positionalSum[Black] + 1); }},
        {"key word flipped", [] { raw.positionKey[0].high ^= 1; }},
        {"castling right without its key", [] { raw.castlingRights[0] &= static_cast<uint8_t>(~WhiteShortRight); }},
        {"en-passant square without its key", [] { raw.epSquare[0] = NoEpSquare; }},
        {"too many pieces", [] { raw.pieceCount[White] = MaxPieces + 1; }},
        {"moved key at an even ply", [] { XorKey(raw.positionKey[0], movedHash); }},
        {"piece set without its piece", [] { raw.pieceSets[MakePiece(Black, Rook)] &= ~squareBits[Sq("a8")]; }},
        {"pawn also in the queens' set", [] { raw.pieceSets[MakePiece(White, Queen)] |= squareBits[Sq("e5")]; }},
        {"piece set of an empty square", [] { raw.pieceSets[MakePiece(White, Knight)] |= squareBits[Sq("c4")]; }},
        {"colour set without its piece", [] { raw.colourSets[White] &= ~squareBits[Sq("e1")]; }},
        {"piece in the other side's set", [] { raw.colourSets[Black] |= squareBits[Sq("e5")]; }},
    };
    for (const Case& c : cases) {
        SetUp();
        // The position must pass first, so that a false result below can only come from the one
        // corruption applied in between.
        ASSERT_TRUE(PositionIsConsistent());
        c.corrupt();
        EXPECT_FALSE(PositionIsConsistent()) << c.what;
    }
    SetUp();
}

// A placed piece adds its table value to its side's sum, which the check
// then holds against a recomputation.
TEST_F(Invariants, PlacedPiecesKeepTheSumsExact) {
    const int16_t before = positionalSum[White];
    PlacePiece(Sq("c4"), MakePiece(White, Knight));
    EXPECT_EQ(positionalSum[White], before + knightEvalTable[White][Sq("c4")]);
    // With a table value of zero the sum test above would pass even if PlacePiece never touched
    // the sum.
    EXPECT_NE(knightEvalTable[White][Sq("c4")], 0);
    EXPECT_TRUE(PositionIsConsistent());
    SetUp();
}

TEST_F(Invariants, DebugCheckAbortsOnlyInDebugBuilds) {
    raw.material[Black] += 100;
    if (debugChecks) {
        // A death test runs the call in a child process, so the abort does not end this one, and
        // the wrong material is still here for SetUp to replace.
        EXPECT_DEATH(DebugCheckPosition(), "inconsistent position");
    } else {
        DebugCheckPosition();  // compiled out: returns
        SUCCEED();
    }
    SetUp();
}

}  // namespace
