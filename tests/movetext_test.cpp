/*
 * Pins down the fixed-width text of a move: a piece mark, two squares joined by a dash and a
 * closing blank, seven characters in all. Moves are given as raw square numbers, 16 to a rank, so
 * 53 is e2 and 85 is e4. The text also depends on the global board and engineSide, so the fixture
 * sets both before a test and puts engineSide back after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"
#include "support/engine_setup.h"

namespace {

class MoveTextTest : public testing::Test {
protected:
    void SetUp() override {
        ResetToInitialPosition();
        engineSide = Black;
    }
    void TearDown() override { engineSide = Black; }
};

TEST_F(MoveTextTest, PieceCharsAreBlankForPiecesOnly) {
    for (int code = 0; code < 256; ++code) {
        // A piece code is one of the kinds 2, 4, 8, 16, 32 and 64 with the lowest bit free for the
        // colour; 0 and 1 have no kind and belong to the '#' codes.
        bool piece = code == 2 || code == 3 || code == 4 || code == 5 || code == 8 || code == 9 || code == 16 ||
                     code == 17 || code == 32 || code == 33 || code == 64 || code == 65;
        EXPECT_EQ(pieceChars[code], piece ? ' ' : '#') << code;
    }
}

TEST_F(MoveTextTest, OrdinaryMovesReadFromDashToWithBlanks) {
    // Both sides are tried because engineSide changes the text of castling and must not change
    // these.
    for (int side : {Black, White}) {
        engineSide = static_cast<uint8_t>(side);
        EXPECT_STREQ(FormatMoveText(Move{53, 85, 0, 0, DoubleStep}).text, " e2-e4 ");
        EXPECT_STREQ(FormatMoveText(Move{39, 70, 0, 0, 0}).text, " g1-f3 ");
        EXPECT_STREQ(FormatMoveText(Move{56, 88, 0, 0, DoubleStep}).text, " h2-h4 ");
    }
}

TEST_F(MoveTextTest, PromotionShowsNoPieceLetter) {
    SetUpFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    for (PieceCode piece : {Queen, Knight, Rook, Bishop}) {
        Move move{133, 149, 0, MakePiece(White, piece), Promotion};
        EXPECT_STREQ(FormatMoveText(move).text, " e7-e8 ") << int(piece);
    }
}

// The engine's own castling is 0-0 / 0-0-0; the opponent's is its king step.
TEST_F(MoveTextTest, CastlingDependsOnWhoseSideCastles) {
    // What counts is whether engine equals the side to move in the FEN: e1-g1 with White to move
    // reads 0-0 for engine White and e1-g1 for engine Black.
    const struct {
        const char* fen;
        int engine;
        Move move;
        const char* text;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", White, {37, 39, 0, 0, CastleShort}, "  0-0  "},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Black, {37, 39, 0, 0, CastleShort}, " e1-g1 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", White, {37, 35, 0, 0, CastleLong}, " 0-0-0 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Black, {37, 35, 0, 0, CastleLong}, " e1-c1 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", Black, {149, 151, 0, 0, CastleShort}, "  0-0  "},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", White, {149, 151, 0, 0, CastleShort}, " e8-g8 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", Black, {149, 147, 0, 0, CastleLong}, " 0-0-0 "},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", White, {149, 147, 0, 0, CastleLong}, " e8-c8 "},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        engineSide = static_cast<uint8_t>(c.engine);
        EXPECT_STREQ(FormatMoveText(c.move).text, c.text) << c.fen << " engine " << c.engine;
    }
}

TEST_F(MoveTextTest, CodeThatIsNoPieceShowsAsHash) {
    mutablePosition.board[53] = 1;  // a colour bit without a kind: no piece
    EXPECT_STREQ(FormatMoveText(Move{53, 69, 0, 0, 0}).text, "#e2-e3 ");
    mutablePosition.board[53] = MakePiece(White, Pawn);
    EXPECT_STREQ(FormatMoveText(Move{53, 69, 0, 0, 0}).text, " e2-e3 ");
}

TEST_F(MoveTextTest, BufferFormWritesEightBytes) {
    // One byte more than the writer may fill: seven characters and the terminator make eight, and
    // the 'x' behind them must survive.
    char text[MoveTextSize + 1];
    text[MoveTextSize] = 'x';
    const Move move{53, 85, 0, 0, DoubleStep};
    WriteMoveText(move, TextContextOf(move), text);
    EXPECT_EQ(std::string(text), " e2-e4 ");
    EXPECT_EQ(text[MoveTextSize], 'x');
}

}  // namespace
