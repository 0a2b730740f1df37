/*
 * Tests how PlayTypedMove turns typed text into a played move or an error line. A test sets up a
 * position, passes text through Play, which returns whatever was printed, and then inspects the
 * shared globals: ply and gameRecord for the move played, and in some tests allocatedMoveLists for
 * leftovers. An accepted move prints nothing and advances ply, while a refused one prints one
 * ERROR line and leaves ply alone. Because engineSide and protocol.game are globals too, the
 * fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/flags.h"
#include "frontend/typedmove.h"
#include "support/engine_setup.h"

namespace {

constexpr const char* initialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The squares between kings and rooks are empty and the pawns shield them, so both sides can
// castle either way at once.
constexpr const char* castlingFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";

class TypedMoveTest : public testing::Test {
protected:
    void SetUp() override {
        InitEngineForTests();
        engineSide = Black;
        protocol.game = ProtocolGame{};
    }
    // Some tests change the engine's side and force mode, so both are put back for whatever runs
    // next in the same process.
    void TearDown() override {
        engineSide = Black;
        protocol.game = ProtocolGame{};
    }
    // Output of one PlayTypedMove call.
    static std::string Play(const char* text) {
        // GoogleTest allows one stdout capture at a time, so Play must not be called while another
        // capture is open.
        testing::internal::CaptureStdout();
        PlayTypedMove(text);
        return testing::internal::GetCapturedStdout();
    }
};

// One row: the position and engine state before the call, the text typed, and what must follow. A
// null recorded text means the move is refused and ply stays 0.
struct TypedCase {
    const char* fen;
    int engine;
    bool force;
    const char* typed;
    const char* recorded;  // text stored for the move played, or nullptr
    const char* output;
};

TEST_F(TypedMoveTest, NormalisesAndMatchesAgainstTheLegalMoves) {
    // In the castling rows the king's step is recorded as typed when the engine has the other
    // side, but as 0-0 or 0-0-0 when the engine's side is to move.
    const TypedCase cases[] = {
        {initialFen, Black, false, "e2e4", " e2-e4 ", ""},
        {initialFen, Black, false, "e2-e4", " e2-e4 ", ""},
        {initialFen, Black, false, "g1f3", " g1-f3 ", ""},
        {initialFen, Black, false, "e2e4xyz", " e2-e4 ", ""},
        // Texts that do not name both squares are no moves, however many
        // moves they begin (a GUI's "edit" lines "c", "#" and "." included).
        {initialFen, Black, false, "e2", nullptr, "ERROR: illegal move 'e2-'\n"},
        {initialFen, Black, false, "e2e", nullptr, "ERROR: illegal move 'e2-e'\n"},
        {initialFen, Black, false, "c", nullptr, "ERROR: illegal move 'c'\n"},
        {initialFen, Black, true, "c", nullptr, "ERROR: illegal move 'c'\n"},
        {initialFen, Black, false, "#", nullptr, "ERROR: illegal move '#'\n"},
        {initialFen, Black, false, ".", nullptr, "ERROR: illegal move '.'\n"},
        {initialFen, Black, false, "e2-", nullptr, "ERROR: illegal move 'e2-'\n"},
        {initialFen, Black, true, "e2e4", " e2-e4 ", ""},
        {initialFen, Black, false, "e2e5", nullptr, "ERROR: illegal move 'e2-e5'\n"},
        {initialFen, Black, true, "e2-e4", nullptr, "ERROR: illegal move 'e2--e'\n"},
        {initialFen, Black, false, "E2E4", nullptr, "ERROR: illegal move 'E2-E4'\n"},
        {initialFen, Black, false, "e7e5", nullptr, "ERROR: illegal move 'e7-e5'\n"},
        {castlingFen, Black, false, "e1g1", " e1-g1 ", ""},
        {castlingFen, Black, false, "e1c1", " e1-c1 ", ""},
        {castlingFen, White, true, "e1g1", "  0-0  ", ""},
        {castlingFen, White, true, "e1c1", " 0-0-0 ", ""},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", Black, true, "e8g8", "  0-0  ", ""},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", Black, true, "e8c8", " 0-0-0 ", ""},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", Black, false, "0-0-0", " 0-0-0 ", ""},
        {"7k/8/8/8/8/8/8/K7 b - - 0 1", Black, false, "0-0", nullptr, "ERROR: illegal move '0-0'\n"},
        // The same steps by a rook or queen are ordinary moves, not castling.
        {"4r3/8/8/8/8/8/k3P3/4K3 b - - 0 1", Black, true, "e8g8", " e8-g8 ", ""},
        {"7k/8/8/8/8/K7/8/4q3 b - - 0 1", Black, true, "e1c1", " e1-c1 ", ""},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Black, false, "h8g8", nullptr, "ERROR: illegal move 'h8-g8'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " typed " + c.typed);
        SetUpFen(c.fen);
        engineSide = static_cast<uint8_t>(c.engine);
        protocol.game.forceMode = c.force;
        EXPECT_EQ(Play(c.typed), c.output);
        EXPECT_EQ(ply, c.recorded ? 1 : 0);
        if (c.recorded) {
            // Recorded texts are centred in seven characters, so the spaces count: " e2-e4 " has
            // one on each side, "  0-0  " two.
            EXPECT_STREQ(RecordedMoveText(0), c.recorded);
        }
        // Holds after refusals as well as played moves: no move list may stay allocated on either
        // path.
        EXPECT_EQ(allocatedMoveLists, 0);
    }
}

// Without a letter a promotion is a queen; a GUI's letter is honoured, so that
// its board and the engine's stay the same after an underpromotion.
TEST_F(TypedMoveTest, PromotionPlaysTheNamedPieceElseTheQueen) {
    // The letter's case does not matter (R gives a rook), and an unknown letter such as x falls
    // back to the queen.
    const struct {
        const char* typed;
        PieceCode piece;
    } cases[] = {
        {"e7e8", Queen}, {"e7-e8", Queen}, {"e7e8q", Queen}, {"e7e8n", Knight},
        {"e7e8R", Rook}, {"e7e8b", Bishop}, {"e7e8x", Queen},
    };
    for (const auto& c : cases) {
        SetUpFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
        EXPECT_EQ(Play(c.typed), "") << c.typed;
        ASSERT_EQ(ply, 1) << c.typed;
        EXPECT_EQ(gameRecord.moves[0].promotion, MakePiece(White, c.piece)) << c.typed;
        // The recorded text carries no promotion letter, so only the promotion field checked above
        // tells the pieces apart.
        EXPECT_STREQ(RecordedMoveText(0), " e7-e8 ");
    }
    // A capturing promotion must keep both facts: the knight chosen and the black rook taken on
    // d8.
    SetUpFen("3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    EXPECT_EQ(Play("e7d8n"), "");
    ASSERT_EQ(ply, 1);
    EXPECT_EQ(gameRecord.moves[0].promotion, MakePiece(White, Knight));
    EXPECT_EQ(gameRecord.moves[0].captured, MakePiece(Black, Rook));
}

TEST_F(TypedMoveTest, EmptyTextIsAbsorbedOnceAfterNew) {
    ResetToInitialPosition();
    // The flag lets one empty text pass silently and is cleared by it, so the second empty text is
    // an error.
    protocol.game.newGameFlag = 1;
    EXPECT_EQ(Play(""), "");
    EXPECT_EQ(protocol.game.newGameFlag, 0);
    EXPECT_EQ(Play(""), "ERROR: move required\n");
    EXPECT_EQ(ply, 0);
}

TEST_F(TypedMoveTest, CallersTextIsLeftUnchanged) {
    ResetToInitialPosition();
    // This text needs a hyphen inserted, so normalising it in place would show up here.
    char text[] = "e2e4";
    Play(text);
    EXPECT_STREQ(text, "e2e4");
    EXPECT_EQ(ply, 1);
}

TEST_F(TypedMoveTest, LongTextIsCutNotOverrun) {
    ResetToInitialPosition();
    std::string text(1000, 'a');
    // With a hyphen already in third place none is inserted, so the expected error quotes exactly
    // the first 255 characters typed.
    text[2] = '-';
    EXPECT_EQ(Play(text.c_str()), "ERROR: illegal move '" + text.substr(0, 255) + "'\n");
    EXPECT_EQ(ply, 0);
}

// Knights walk out and back until the record reaches the limit that keeps
// room for a search; the next move is refused and changes nothing.
TEST_F(TypedMoveTest, GameMovesStopWhereASearchStillFits) {
    ResetToInitialPosition();
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    testing::internal::CaptureStdout();
    // Four plies restore the starting position, so i % 4 stays in step with ply as long as each
    // move is accepted. The bound on i ends the loop if one is refused.
    for (int i = 0; ply < MaxGamePlies && i < MaxPlies; ++i) PlayTypedMove(cycle[i % 4]);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "");
    ASSERT_EQ(ply, MaxGamePlies);
    EXPECT_GE(MaxPlies - MaxGamePlies, MaxDepth + 100);
    // This is the move the cycle would play next, legal on the board, so only the length limit can
    // refuse it.
    const char* next = cycle[MaxGamePlies % 4];
    EXPECT_EQ(Play(next), "ERROR: game too long, no moves after ply " + std::to_string(MaxGamePlies) + "\n");
    EXPECT_EQ(ply, MaxGamePlies);
    EXPECT_EQ(allocatedMoveLists, 0);
}

}  // namespace
