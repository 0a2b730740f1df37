/*
 * Compares printed lines, game paths, statistics and trace output character by character with
 * fixed strings. Small helpers build a line of moves or play knight moves, and others run a print
 * function between CaptureStdout and GetCapturedStdout and return what it wrote. The print
 * functions read global state such as searchState and the transposition table, so the fixture
 * resets the position and the search counts before a test and checks afterwards that no line is
 * still allocated. Googletest allows one stdout capture at a time, so each must be fetched before
 * the next starts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "search/lines.h"
#include "search/report.h"
#include "search/searchstate.h"
#include "support/engine_setup.h"
#include "table/ttable.h"

namespace {

const std::string Blanks(int n) { return std::string(n, ' '); }

// Move i of a test line, on the initial position: a pawn's step, a2-a3,
// b2-b3, ... and then double steps, a2-a4, ..., so that each column differs.
Move LineMove(int i) {
    // Moves 1 to 8 go to rank 3 and moves 9 to 16 to rank 4: i = 10 gives file 2 and 9 / 8 % 2 =
    // 1, so b2-b4. From 17 on the moves repeat, and a longer line would no longer differ in each
    // column.
    const int file = 1 + (i - 1) % 8;
    const int rank = (i - 1) / 8 % 2 == 0 ? 3 : 4;
    return Move{MakeSquare(file, 2), MakeSquare(file, rank), Empty, Empty, 0};
}

// A line of n such moves.
PathMove* MakeLine(int n) {
    PathMove* line = nullptr;
    // Built from the tail, since NewPathMove takes the rest of the line as its second argument.
    // With n = 0 the result is a null pointer. The caller must release the line with FreeLine.
    for (int i = n; i >= 1; i--) line = NewPathMove(LineMove(i), line);
    return line;
}

// The move text is seven characters wide, blanks included, and the added blank makes a column of
// eight.
std::string Column(int i) { return std::string(FormatMoveText(LineMove(i)).text) + " "; }

std::string Printed(const PathMove* line) {
    testing::internal::CaptureStdout();
    PrintPath(line);
    return testing::internal::GetCapturedStdout();
}

class ReportTest : public testing::Test {
protected:
    void SetUp() override {
        ResetToInitialPosition();
        searchState.counts = SearchCounts{};
        searchState.startPly = 0;
    }
    void TearDown() override {
        // Each test has to free the lines it made; one left over fails here, in the test that
        // caused it.
        EXPECT_EQ(searchState.lines.allocated, 0);
        ResetToInitialPosition();
    }
};

// A row holds 48 characters, six columns of eight, and the number of moves follows the last row.
// One move leaves 48 - 8 = 40 blanks before the count, and so does the seventh, which opens a
// second row behind an indent of 21. The break waits for a further move: 6 and 12 moves end with
// the count straight after a full row.
TEST_F(ReportTest, PrintPathFillsRowsOfSixColumns) {
    const struct {
        int moves;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, Column(1) + Blanks(40) + "1"},
        {6, Column(1) + Column(2) + Column(3) + Column(4) + Column(5) + Column(6) + "6"},
        {7, Column(1) + Column(2) + Column(3) + Column(4) + Column(5) + Column(6) + "\n" + Blanks(21) + Column(7) +
                Blanks(40) + "7"},
        {12, Column(1) + Column(2) + Column(3) + Column(4) + Column(5) + Column(6) + "\n" + Blanks(21) + Column(7) +
                 Column(8) + Column(9) + Column(10) + Column(11) + Column(12) + "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        PathMove* line = MakeLine(c.moves);
        EXPECT_EQ(Printed(line), c.expected);
        // One allocation per move, unchanged by printing. The case without moves hands a null
        // pointer to both PrintPath and FreeLine.
        EXPECT_EQ(searchState.lines.allocated, c.moves);
        FreeLine(line);
        EXPECT_EQ(searchState.lines.allocated, 0);
    }
}

TEST_F(ReportTest, PrintPathShowsAQuiescenceMarkAsText) {
    const Move knight{MakeSquare(7, 1), MakeSquare(6, 3), Empty, Empty, 0};
    const Move pawn{MakeSquare(5, 7), MakeSquare(5, 5), Empty, Empty, 0};
    PathMove* line = NewPathMove(knight, NewPathMove(pawn, nullptr));
    MarkQuiesceLine(line);
    // Only the head carries the dot. Two columns of eight leave 48 - 16 = 32 blanks, so the mark
    // does not shift the count.
    EXPECT_EQ(Printed(line), ". g1-f3  e7-e5  " + Blanks(32) + "2");
    FreeLine(line);
}

// The mark moves the text one place right and costs it the last column;
// taking the mark off again leaves that column blank, as the text was when it
// was printed with the mark. Every piece prints as a blank there, so the
// column is shown by a promotion code that is no piece, which prints as "#".
TEST_F(ReportTest, MarkAndUnmarkDropTheLastColumn) {
    SetUpFen("8/4P3/8/8/8/8/8/k1K5 w - - 0 1");
    const Move promotion{MakeSquare(5, 7), MakeSquare(5, 8), Empty, OffBoard, Promotion};
    PathMove* line = NewPathMove(promotion, nullptr);
    EXPECT_STREQ(PathMoveText(line).text, " e7-e8#");
    EXPECT_STREQ(PathMoveText(line).text, FormatMoveText(promotion).text);
    MarkQuiesceLine(line);
    EXPECT_STREQ(PathMoveText(line).text, ". e7-e8");
    MarkQuiesceLine(line);  // a second mark changes nothing
    EXPECT_STREQ(PathMoveText(line).text, ". e7-e8");
    UnmarkQuiesceLine(line);
    EXPECT_STREQ(PathMoveText(line).text, " e7-e8 ");
    SetPathMove(line, promotion);  // a new move brings the whole text back
    EXPECT_STREQ(PathMoveText(line).text, " e7-e8#");
    FreeLine(line);
}

// Plies 0 to 9 of a game: g1-f3, g8-f6, f3-g1, f6-g8, ...
void PlayKnightShuffle(int plies) {
    const Move cycle[] = {{MakeSquare(7, 1), MakeSquare(6, 3), Empty, Empty, 0},
                          {MakeSquare(7, 8), MakeSquare(6, 6), Empty, Empty, 0},
                          {MakeSquare(6, 3), MakeSquare(7, 1), Empty, Empty, 0},
                          {MakeSquare(6, 6), MakeSquare(7, 8), Empty, Empty, 0}};
    // The index is the global ply, which advances with each move made, and not i, so a second call
    // goes on where the first stopped. The moves fit only a game begun at ply 0 from the initial
    // position.
    for (int i = 0; i < plies; i++) MakeMove(cycle[ply % 4]);
}

std::string GamePath(int from, int to) {
    testing::internal::CaptureStdout();
    PrintGamePath(from, to);
    return testing::internal::GetCapturedStdout();
}

TEST_F(ReportTest, PrintGamePathNumbersWhiteMovesAndBreaksAfterEightPlies) {
    testing::internal::CaptureStdout();
    // Anything printed while the moves are made is dropped, and this capture must end before
    // GamePath begins its own.
    PlayKnightShuffle(10);
    testing::internal::GetCapturedStdout();
    // Both ends of the range are included. Ply 4 is White's and gets the number 4 / 2 + 1 = 3,
    // while a range starting with Black's ply has none in front. The break depends on the ply in
    // the game, not on how much was printed: from 6 to 9 it falls after ply 7. An empty range
    // still prints its newline.
    EXPECT_EQ(GamePath(4, 6), "  3.  g1-f3   g8-f6   4.  f3-g1 \n");
    EXPECT_EQ(GamePath(5, 5), "  g8-f6 \n");
    EXPECT_EQ(GamePath(6, 9),
              "  4.  f3-g1   f6-g8 \n  5.  g1-f3   g8-f6 \n");
    EXPECT_EQ(GamePath(3, 2), "\n");
}

std::string Statistics(double elapsed) {
    testing::internal::CaptureStdout();
    PrintNodeStatistics(elapsed);
    PrintGeneratorStatistics();
    return testing::internal::GetCapturedStdout();
}

TEST_F(ReportTest, StatisticsLines) {
    searchState.counts.nodes = 1000;
    searchState.counts.interior = 300;
    searchState.counts.leaves = 700;
    searchState.counts.quiescence = 120;
    movesGenerated = 601;
    generatorCalls = 20;
    // 1000 / 0.3 appears as 3333 and 601 / 20 as 30.05. An elapsed time of zero gives a speed of 0
    // instead of a division by zero.
    EXPECT_EQ(Statistics(0.3), "1000 nodes (int:300, leaf:700, quies:120), 3333 n/s\n601 moves in 20 times (30.05)\n");
    EXPECT_EQ(Statistics(0.0), "1000 nodes (int:300, leaf:700, quies:120), 0 n/s\n601 moves in 20 times (30.05)\n");
    searchState.counts.nodes = 0;
    EXPECT_EQ(Statistics(2.0), "0 nodes (int:300, leaf:700, quies:120), 0 n/s\n601 moves in 20 times (30.05)\n");
}

// Three positions stored in a one-level table of 1024 entries, then eight
// probes of which one finds its position.
TEST_F(ReportTest, TableStatisticsReportRejectedMoves) {
    TableSettings settings;
    settings.sizeBits = 10;
    settings.twoLevels = false;
    ASSERT_TRUE(transpositionTable.Allocate(settings));
    const Move move{MakeSquare(5, 2), MakeSquare(5, 4), Empty, Empty, DoubleStep};
    // Keys 1 to 3 are stored and 3 to 10 probed, so key 3 alone is found: 1 hit in 8 reads is
    // 12.50%, and 3 of 1024 entries are 0.29%.
    for (uint32_t k = 1; k <= 3; k++) transpositionTable.Store(HashKey{k, k}, ExactValue, 1, 0, move, 1);
    TtResult result;
    for (uint32_t k = 3; k <= 10; k++) transpositionTable.Probe(HashKey{k, k}, result);
    testing::internal::CaptureStdout();
    PrintTableStatistics();
    searchState.counts.illegalTableMoves = 2;
    // The first call ran with the count at zero and printed no error line; this one adds it.
    PrintTableStatistics();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "3 filled ( 0.29%), 8 reads, 1 hits (12.50%) 3 writes\n"
              "3 filled ( 0.29%), 8 reads, 1 hits (12.50%) 3 writes\n"
              "ERROR: 2 illegal moves\n");
    // The table is global, so the default size is put back for the tests that follow.
    ASSERT_TRUE(transpositionTable.Allocate(TableSettings{}));
}

TEST_F(ReportTest, TraceLines) {
    testing::internal::CaptureStdout();
    PlayKnightShuffle(1);
    testing::internal::GetCapturedStdout();
    searchState.counts.nodes = 42;
    // A chosen key replaces the real one to make the hexadecimal fields predictable; ff shows that
    // they have no leading zeros.
    mutablePosition.positionKey[ply] = HashKey{0x1234abcdu, 0xffu};
    const Move reply{MakeSquare(7, 8), MakeSquare(6, 6), Empty, Empty, 0};
    testing::internal::CaptureStdout();
    TraceNodeEntry(-16000, 25);
    TraceFromTable(reply, -9990, 3, 2);
    TraceToTable(reply, 17, 4, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  1.  g1-f3 \n"
              "42 (-16000, 25), (1234abcd, ff)\n"
              "From table:  g8-f6  (val:-9990, depth:3, flag:2)\n"
              "To table:  g8-f6  (val:17, depth:4, flag:1)\n");
}

}  // namespace
