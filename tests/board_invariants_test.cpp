// The from-scratch consistency check catches each kind of corruption.
#include <gtest/gtest.h>

#include <functional>

#include "board/invariants.h"
#include "board/material.h"
#include "board/position.h"
#include "board/rays.h"
#include "board/zobrist.h"
#include "support/engine_setup.h"

namespace {

class Invariants : public testing::Test {
protected:
    static void SetUpTestSuite() {
        InitEngineForTests();
        InitEvalTables();
    }
    void SetUp() override { SetUpFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"); }
};

TEST_F(Invariants, EachCorruptionIsFound) {
    struct Case {
        const char* what;
        std::function<void()> corrupt;
    } cases[] = {
        {"piece changed on the board", [] { board[Sq("a1")] = MakePiece(White, Queen); }},
        {"piece added to the board only", [] { board[Sq("c4")] = MakePiece(Black, Knight); }},
        {"off-board entry changed", [] { board[Sq("a1") - 1] = Empty; }},
        {"occupancy without the piece", [] { occupied &= ~squareBits[Sq("e5")]; }},
        {"occupancy of an empty square", [] { occupied |= squareBits[Sq("c4")]; }},
        {"wrong piece index", [] { pieceIndex[pieceList[White][0].square] = 3; }},
        {"wrong king square", [] { kingSquare[Black] = Sq("d8"); }},
        {"wrong material", [] { material[White] += 1; }},
        {"wrong positional sum", [] { positionalSum[Black] = static_cast<int16_t>(positionalSum[Black] + 1); }},
        {"key word flipped", [] { positionKey[0].high ^= 1; }},
        {"castling right without its key", [] { castlingRights[0] &= static_cast<uint8_t>(~WhiteShortRight); }},
        {"en-passant square without its key", [] { epSquare[0] = NoEpSquare; }},
        {"too many pieces", [] { pieceCount[White] = MaxPieces + 1; }},
        {"moved key at an even ply", [] { XorKey(positionKey[0], movedHash); }},
        {"piece set without its piece", [] { pieceSets[MakePiece(Black, Rook)] &= ~squareBits[Sq("a8")]; }},
        {"pawn also in the queens' set", [] { pieceSets[MakePiece(White, Queen)] |= squareBits[Sq("e5")]; }},
        {"piece set of an empty square", [] { pieceSets[MakePiece(White, Knight)] |= squareBits[Sq("c4")]; }},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(PositionIsConsistent());
        c.corrupt();
        EXPECT_FALSE(PositionIsConsistent()) << c.what;
    }
    SetUp();
}

// Placing pieces leaves the positional sums for the next search start; the
// check does not hold that against the position.
TEST_F(Invariants, SumsAreCheckedOnlyWhileExact) {
    testing::internal::CaptureStdout();
    PlacePiece(Sq("c4"), MakePiece(White, Knight));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(positionalSumsExact);
    EXPECT_TRUE(PositionIsConsistent());
    SetUp();
}

TEST_F(Invariants, DebugCheckAbortsOnlyInDebugBuilds) {
    material[Black] += 100;
    if (debugChecks) {
        EXPECT_DEATH(DebugCheckPosition(), "inconsistent position");
    } else {
        DebugCheckPosition();  // compiled out: returns
        SUCCEED();
    }
    SetUp();
}

}  // namespace
