// Clearing the board, the initial position and FEN set-up.
#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/invariants.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "support/engine_setup.h"

namespace {

// An index from SquareCount on is border whatever file and rank come out for it; the clearing test
// needs this because it walks up to BoardSize.
bool IsPlayingSquare(int square) {
    return FileOf(square) >= 1 && FileOf(square) <= 8 && RankOf(square) >= 1 && RankOf(square) <= 8 &&
           square < SquareCount;
}

class PositionSetup : public testing::Test {
protected:
    // Runs once, before the first test of the fixture. The position lives in globals that the
    // tests share, so each test sets up its own before checking anything.
    static void SetUpTestSuite() { InitEngineForTests(); }
};

// The blank line the console shows for a cleared board is its callers' to print.
TEST_F(PositionSetup, ClearPositionEmptiesEverythingSilently) {
    // Clearing starts from a full board, so that pieces, rights and sums are there to be removed.
    ResetToInitialPosition();
    testing::internal::CaptureStdout();
    ClearPosition();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The loop includes the border, where clearing must leave OffBoard rather than Empty.
    for (int square = 0; square < BoardSize; ++square)
        EXPECT_EQ(board[square], IsPlayingSquare(square) ? Empty : OffBoard) << square;
    EXPECT_EQ(pieceCount[Black], 0);
    EXPECT_EQ(pieceCount[White], 0);
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(epSquare[0], NoEpSquare);
    EXPECT_EQ(castlingRights[0], 0);
    EXPECT_TRUE(SameKey(positionKey[0], HashKey{}));
    EXPECT_EQ(positionalSum[Black], 0);
    EXPECT_EQ(positionalSum[White], 0);
    EXPECT_EQ(material[White], 0u);
    EXPECT_EQ(gameRecord.length, 0);
    EXPECT_EQ(lastToSquare, 0);
    EXPECT_TRUE(PositionIsConsistent());
}

TEST_F(PositionSetup, InitialPositionListsKeyAndRights) {
    ResetToInitialPosition();
    EXPECT_EQ(pieceCount[White], 16);
    EXPECT_EQ(pieceCount[Black], 16);
    // The list order is fixed: knights, bishops, rooks, queen, king, then the pawns from a to h.
    // whiteCodes runs parallel to it, so index 7 is e1 with code 65.
    const char* whiteOrder[] = {"b1", "g1", "c1", "f1", "a1", "h1", "d1", "e1",
                                "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2"};
    const PieceCode whiteCodes[] = {5, 5, 9, 9, 17, 17, 33, 65, 3, 3, 3, 3, 3, 3, 3, 3};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pieceList[White][i].square, Sq(whiteOrder[i])) << i;
        EXPECT_EQ(pieceList[White][i].code, whiteCodes[i]) << i;
        // A black code is the white code of the same kind less one: knights are 5 and 4.
        EXPECT_EQ(pieceList[Black][i].code, whiteCodes[i] - 1) << i;
        // Ranks lie 16 apart. The first eight entries move seven ranks, or 112, so e1 on 37
        // becomes e8 on 149; the pawns move five ranks, or 80.
        EXPECT_EQ(pieceList[Black][i].square, Sq(whiteOrder[i]) + (i < 8 ? 112 : 80)) << i;
    }
    EXPECT_EQ(kingSquare[Black], 149);
    EXPECT_EQ(kingSquare[White], 37);
    EXPECT_EQ(castlingRights[0], 15);
    EXPECT_EQ(epSquare[0], NoEpSquare);
    EXPECT_EQ(lastIrreversiblePly[0], 0);
    EXPECT_EQ(sideToMove, White);

    // The key is rebuilt as the XOR of 32 piece entries and four castling entries. White to move
    // and no en-passant square add nothing, so a further term in positionKey would fail the
    // comparison.
    HashKey expected{};
    for (int colour = 0; colour < 2; ++colour)
        for (int i = 0; i < 16; ++i) XorKey(expected, GetHashTable(pieceList[colour][i].code)[pieceList[colour][i].square]);
    for (int colour = 0; colour < 2; ++colour)
        for (int side = 0; side < 2; ++side) XorKey(expected, castlingHashTable[colour][side]);
    EXPECT_TRUE(SameKey(positionKey[0], expected));
    EXPECT_TRUE(PositionIsConsistent());
}

// Every set-up goes through one function: the lists follow the setup's
// order, whatever the squares', and key and sums come out as a recomputation
// gives them.
TEST_F(PositionSetup, SetUpFromListsThePiecesInTheirOrderWithStateKeyAndSums) {
    ResetToInitialPosition();
    // A move is played first to give the game a history, which SetUpFrom must wipe: ply, record
    // length and lastToSquare are checked below.
    MakeMove(GeneratedMoves()[0]);
    BoardSetup setup;
    // White is added as pawn, rook, king. An ascending sort by square, or the initial position's
    // habit of putting pawns last, would show in pieceList.
    setup.Add(Sq("e5"), MakePiece(White, Pawn));
    setup.Add(Sq("h1"), MakePiece(White, Rook));
    setup.Add(Sq("d5"), MakePiece(Black, Pawn));
    setup.Add(Sq("e1"), MakePiece(White, King));
    setup.Add(Sq("e8"), MakePiece(Black, King));
    setup.side = White;
    setup.rights = WhiteShortRight;
    // The en-passant square is the one passed over: Black's pawn went from d7 to d5, and the pawn
    // on e5 could take on d6.
    setup.ep = Sq("d6");
    EXPECT_EQ(setup.At(Sq("d5")), MakePiece(Black, Pawn));
    EXPECT_EQ(setup.At(Sq("d6")), Empty);
    EXPECT_EQ(setup.Count(MakePiece(White, Pawn)), 1);
    SetUpFrom(setup);
    const char* whiteOrder[] = {"e5", "h1", "e1"};
    ASSERT_EQ(pieceCount[White], 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pieceList[White][i].square, Sq(whiteOrder[i])) << i;
    EXPECT_EQ(pieceList[Black][0].square, Sq("d5"));
    EXPECT_EQ(kingSquare[White], Sq("e1"));
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(gameRecord.length, 0);
    EXPECT_EQ(lastToSquare, NoSquare);
    EXPECT_EQ(castlingRights[0], WhiteShortRight);
    EXPECT_EQ(epSquare[0], Sq("d6"));
    // King 3200, rook 500, pawn 100: the king counts as material too.
    EXPECT_EQ(material[White], 3200u + 500u + 100u);
    EXPECT_TRUE(SameKey(positionKey[0], ComputePositionKey()));
    EXPECT_EQ(positionalSum[White], ComputePositionalSum(White));
    EXPECT_TRUE(PositionIsConsistent());
}

TEST_F(PositionSetup, FenPlacesPiecesInFenOrderWithStateAndKey) {
    // A FEN runs from rank 8 down to rank 1 and from file a to h, so Black is listed a8, e8, h8,
    // d5 and White e5, a1, e1, h1.
    SetUpFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 0 1");
    EXPECT_EQ(pieceCount[Black], 4);
    EXPECT_EQ(pieceCount[White], 4);
    EXPECT_EQ(pieceList[Black][0].square, Sq("a8"));
    EXPECT_EQ(pieceList[Black][3].square, Sq("d5"));
    EXPECT_EQ(pieceList[White][0].square, Sq("e5"));
    EXPECT_EQ(castlingRights[0], WhiteShortRight | BlackLongRight);
    EXPECT_EQ(epSquare[0], Sq("d6"));
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(material[White], 3200u + 1000u + 100u);
    EXPECT_TRUE(PositionIsConsistent());

    SetUpFen("4k3/8/8/8/8/8/8/4K3 b - -");
    EXPECT_EQ(sideToMove, Black);
    EXPECT_TRUE(SameKey(positionKey[0], ComputePositionKey()));  // no movedHash at set-up
}

// The test of the position before the double step must not refuse a double
// step that gives check, nor leave that position behind.
TEST_F(PositionSetup, FenAcceptsADoubleStepThatGivesCheck) {
    // The pawn on d5 attacks the king on e4, but from d7 it attacked c6 and e6, so White was not
    // in check before the step.
    SetUpFen("4k3/8/8/3p4/4K3/8/8/8 w - d6 0 1");
    EXPECT_EQ(epSquare[0], Sq("d6"));
    EXPECT_EQ(sideToMove, White);
    EXPECT_EQ(board[Sq("d5")], MakePiece(Black, Pawn));
    EXPECT_EQ(board[Sq("d7")], Empty);
    EXPECT_EQ(pieceList[Black][1].square, Sq("d5"));
    EXPECT_TRUE(PositionIsConsistent());
}

TEST_F(PositionSetup, FenSetUpIsSilent) {
    InitEngineForTests();
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SetupFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Some reasons need working out. With f7, d5 and b3, putting the pawn back on d7 opens the
// bishop's diagonal to White's king, which would then have stood in check with Black to move. In
// the three-check case the knights on d3 and f3 and the bishop on g3 attack e1.
TEST_F(PositionSetup, BadFensAreRefusedWithAReasonAndLeaveTheInitialPosition) {
    struct Case {
        const char* fen;
        const char* reason;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w -", "four to six fields"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", "four to six fields"},
        {"4k3/8/8/8/8/8/8/4X3 w - - 0 1", "bad piece letter 'X'"},
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", "more than eight squares"},
        {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "eight squares"},
        {"4k3/8/8/8/8/8/8 w - - 0 1", "eight ranks"},
        {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", "more than eight ranks"},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", "White does not have exactly one king"},
        {"4kk2/8/8/8/8/8/8/4K3 w - - 0 1", "Black does not have exactly one king"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/RNBQKBNR w - - 0 1", "White has more than 16 pieces"},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "side to move"},
        {"4k3/8/8/8/8/8/8/R3K2R w KK - 0 1", "bad castling field"},
        {"4k3/8/8/8/8/8/8/4K3 w X - 0 1", "bad castling field"},
        {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "castling right 'K' without king and rook"},
        {"1r2k3/8/8/8/8/8/8/4K3 w q - 0 1", "castling right 'q' without king and rook"},
        {"4k3/8/8/8/8/8/8/4K3 w - e3 0 1", "impossible en-passant square"},
        {"4k3/8/8/3p4/8/8/8/4K3 w - e6 0 1", "impossible en-passant square"},
        {"4k3/3p4/8/3p4/8/8/8/4K3 w - d6 0 1", "impossible en-passant square"},
        {"4k3/8/8/8/3P4/8/8/4K3 w - d3 0 1", "impossible en-passant square"},
        {"8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", "would have left its king in check"},
        {"4k3/8/2K5/3p4/8/8/8/8 w - d6 0 1", "would have left its king in check"},  // the pawn on d7 gave check
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "bad move counter"},
        {"R3k3/8/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/3n4/8/4K3 b - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/3n1nb1/8/4K3 w - - 0 1", "more than two pieces give check"},
        {"", "four to six fields"},
    };
    InitEngineForTests();
    for (const Case& c : cases) {
        // A fresh string for each case, so that the reason of the case before cannot satisfy the
        // search.
        std::string error;
        // GoogleTest allows one stdout capture at a time, so each round must fetch its text even
        // though it is dropped.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(SetupFromFen(c.fen, error)) << c.fen;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.fen << " -> " << error;
        EXPECT_EQ(pieceCount[White], 16) << c.fen;
        // None of the FENs grants four rights, so the full set shows the initial position and not
        // a half-applied set-up.
        EXPECT_EQ(castlingRights[0], AllCastlingRights) << c.fen;
        EXPECT_TRUE(PositionIsConsistent()) << c.fen;
    }
}

}  // namespace
