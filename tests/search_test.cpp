#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "board/makemove.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/alphabeta.h"
#include "search/ordering.h"
#include "search/quiesce.h"
#include "search/searchstate.h"
#include "search_helpers.h"
#include "support/engine_runner.h"
#include "support/text_lines.h"

namespace {

// Files and ranks count from 1, so Sq(1, 1) is a1 and Sq(2, 8) is b8.
constexpr Square Sq(int file, int rank) { return MakeSquare(file, rank); }

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The iteration marker used below ends in "[", which makes it match once per
// iteration line although the row of "=" appears on both sides of the time.
int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// The first move of the root list as the driver orders it before any table
// move or iteration: generation order, then the root sort.
Move FirstOrderedRootMove() {
    // Needs a position with at least one legal move. The first move is copied out before the list
    // is freed, because the list belongs to this function once GenerateMoves has filled it in.
    ClearHistory();
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    EXPECT_GT(count, 0);
    SortRootMoves(list, count);
    const Move first = list[0];
    FreeMoveList(list);
    return first;
}

using SearchTest = SearchFixture;

// The mark counts moves while plies counts half moves: 1, 3 and 5 plies print as Mate01, Mate02
// and Mate03, that is (plies + 1) / 2.
struct MateCase {
    const char* fen;
    int plies;        // length of the mate in plies
    const char* mark; // the score field of the thinking line
};

// The depth limit of 7 lies above the longest mate here, 5 plies, so the number of iteration lines
// shows that the search ended early and not at its limit.
TEST_F(SearchTest, FindsShortestMatesAndStops) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, " Mate01 "},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 3, " Mate02 "},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 5, " Mate03 "},
    };
    for (const MateCase& c : cases) {
        SCOPED_TRACE(c.fen);
        SetUpFen(c.fen);
        const SearchOutcome result = RunSearch(7);
        // A mate is worth less the further away it is: three plies give MateValue - 3. This is
        // what makes the search prefer the shorter of two mates.
        EXPECT_EQ(result.score, MateValue - c.plies);
        EXPECT_NE(result.out.find(c.mark), std::string::npos) << result.out;
        EXPECT_EQ(CountOf(result.out, "--> Shortest mate found, stop searching\n"), 1);
        // The mate of k plies is first seen, and the search ends, in iteration k.
        EXPECT_EQ(CountOf(result.out, "====================["), c.plies);
    }
    SetUpFen(cases[0].fen);
    const SearchOutcome mateInOne = RunSearch(3);
    EXPECT_EQ(mateInOne.move.from, Sq(1, 1));
    EXPECT_EQ(mateInOne.move.to, Sq(1, 8));
}

// Black's only move is Ka8-b8, after which Rh1-h8 mates. That is two plies, so the score seen from
// the side to move is -(MateValue - 2), and two iterations are enough although six are allowed.
TEST_F(SearchTest, LostPositionStopsDeepening) {
    SetUpFen("k7/8/1K6/8/8/8/8/7R b - - 0 1");
    const SearchOutcome result = RunSearch(6);
    EXPECT_EQ(result.score, -(MateValue - 2));
    EXPECT_EQ(result.move.to, Sq(2, 8));  // Kb8, the only move
    EXPECT_NE(result.out.find("-Mate01 "), std::string::npos) << result.out;
    EXPECT_EQ(CountOf(result.out, "--> Best value loses, stop searching\n"), 1);
    EXPECT_EQ(CountOf(result.out, "====================["), 2);
}


// One way to run the same search: table goes to transpo, refutations to ref, and scheme and
// twoLevels to UseTable. The name only labels failures.
struct TableConfig {
    const char* name;
    bool table;
    bool twoLevels;
    uint8_t scheme;
    bool refutations;
};

// Without stored values the table and the refutation lines only change the
// order of the moves, which must not change the root value.
TEST_F(SearchTest, RootValueDoesNotDependOnMoveOrdering) {
    const struct {
        const char* fen;
        int depth;
    } positions[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 3", 4},
        {"r3k2r/pp1n1ppp/2pbpn2/q7/3P4/2NBBN2/PPPQ1PPP/R3K2R w KQkq - 4 10", 3},
        {"8/5pk1/6p1/2p5/2P2P2/3K4/6PP/8 w - - 0 1", 6},
    };
    std::vector<TableConfig> configs = {{"table and refutations off", false, false, SchemeNew, false},
                                        {"refutations only", false, false, SchemeNew, true}};
    for (uint8_t scheme = SchemeNew; scheme <= SchemeBigAll; scheme++) {
        configs.push_back({SchemeName(scheme), true, false, scheme, true});
        configs.push_back({SchemeName(scheme), true, true, scheme, true});
    }
    configs.push_back({"BigAll, two levels, no refutations", true, true, SchemeBigAll, false});
    testSearch.post = false;
    for (const auto& position : positions) {
        SCOPED_TRACE(position.fen);
        int16_t expected = 0;
        for (size_t i = 0; i < configs.size(); i++) {
            const TableConfig& config = configs[i];
            SCOPED_TRACE(std::string(config.name) + (config.twoLevels ? ", two levels" : ", one level"));
            SetUpFen(position.fen);
            // A small table, so that the replacement schemes meet collisions.
            UseTable(config.twoLevels ? 11 : 10, config.twoLevels, config.scheme);
            settings.transpo = config.table;
            settings.ref = config.refutations;
            settings.ttValue = 0;
            const SearchOutcome result = RunSearch(position.depth);
            if (i == 0) expected = result.score;
            EXPECT_EQ(result.score, expected);
        }
    }
}


// The elapsed times and the speed vary; the rest is exact.
TEST_F(SearchTest, ThinkingLinesAndStatisticsOfADepthThreeSearch) {
    const SearchOutcome result = RunSearch(3, 123);
    EXPECT_EQ(MaskVaryingFields(result.out),
              "[0 positions remaining in transposition table]\n"
              "\n"
              " 1  0.007<T>s  2  h2-h3                                          1\n"
              " 1 Mate-2999<T>s  3  g2-g4                                          1\n"
              " 1  0.016<T>s  4  g2-g4                                          1\n"
              " 1 Mate-2999<T>s  11  c2-c4                                          1\n"
              " 1  0.018<T>s  12  c2-c4                                          1\n"
              " 1 Mate-2999<T>s  14  d2-d4                                          1\n"
              " 1  0.021<T>s  15  d2-d4                                          1\n"
              "====================[ T ]====================\n"
              " 2  0.000<T>s  49  d2-d4   d7-d5                                  2\n"
              "====================[ T ]====================\n"
              " 3  0.018<T>s  171  d2-d4   d7-d5   f2-f4                          3\n"
              "====================[ T ]====================\n"
              "678 nodes (int:123, leaf:555, quies:41), <N> n/s\n"
              "60 filled ( 0.05%), 677 reads, 20 hits ( 2.95%) 80 writes\n"
              "1419 moves in 61 times (23.26)\n");
    EXPECT_EQ(result.score, 18);
    EXPECT_EQ(searchState.lastPrintedDepth, 3);
    // The line with the masked fields in their printed widths.
    const std::regex thinking(R"( 3  0\.018 +\d+\.\d\ds  171  d2-d4 .*)");
    bool found = false;
    for (const std::string& line : Lines(result.out)) found = found || std::regex_match(line, thinking);
    EXPECT_TRUE(found);
}

// A first root move that fails low at iteration 2 prints the fail-low
// marker, then the re-searched value, then the loss stops the deepening.
TEST_F(SearchTest, FailLowMarkerAndLossMessage) {
    // Depth 1 sees only -0.496; the mate by h1-h8 shows up at depth 2, far below that value. Since
    // a8-b8 is the only root move, it keeps its place and is searched again for the true score.
    SetUpFen("k7/8/1K6/8/8/8/8/7R b - - 0 1");
    const SearchOutcome result = RunSearch(7);
    EXPECT_EQ(MaskVaryingFields(result.out),
              "[0 positions remaining in transposition table]\n"
              "\n"
              " 1 -0.496<T>s  2  a8-b8                                          1\n"
              "====================[ T ]====================\n"
              " 2-Mate-3000<T>s  17  a8-b8   h1-h8                                  2\n"
              " 2-Mate01<T>s  51  a8-b8   h1-h8                                  2\n"
              "====================[ T ]====================\n"
              "--> Best value loses, stop searching\n"
              "37 nodes (int:4, leaf:33, quies:0), <N> n/s\n"
              "2 filled ( 0.00%), 36 reads, 1 hits ( 2.78%) 3 writes\n"
              "39 moves in 3 times (13.00)\n");
}

// In protocol play each root move is announced on a line that the next
// overwrites.
TEST_F(SearchTest, ProgressLinesInProtocolPlay) {
    SetUpFen("k7/8/1K6/8/8/8/8/7R b - - 0 1");
    testSearch.progress = true;
    testSearch.post = false;
    const SearchOutcome result = RunSearch(2);
    EXPECT_EQ(MaskVaryingFields(result.out),
              "[0 positions remaining in transposition table]\n"
              "\n"
              " a8-b8  ( 1/ 1)\r"
              "====================[ T ]====================\n"
              " a8-b8  ( 1/ 1)\r"
              "====================[ T ]====================\n"
              "--> Best value loses, stop searching\n"
              "37 nodes (int:4, leaf:33, quies:0), <N> n/s\n"
              "2 filled ( 0.00%), 36 reads, 1 hits ( 2.78%) 3 writes\n"
              "39 moves in 3 times (13.00)\n");
}

TEST_F(SearchTest, NodeLimitAtTheFirstIteration) {
    testSearch.nodeLimit = 1;
    const Move first = FirstOrderedRootMove();
    const SearchOutcome result = RunSearch(5, 123);
    EXPECT_EQ(result.out,
              "[0 positions remaining in transposition table]\n"
              "\n"
              "1 nodes (int:1, leaf:0, quies:0), 0 n/s\n"
              "1 filled ( 0.00%), 1 reads, 0 hits ( 0.00%) 1 writes\n"
              "20 moves in 1 times (20.00)\n");
    EXPECT_TRUE(SameMove(result.move, first));
    EXPECT_EQ(result.score, 123);
}

TEST_F(SearchTest, NodeLimitInsideTheTree) {
    testSearch.nodeLimit = 2000;
    const SearchOutcome result = RunSearch(9);
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_GE(lines.size(), 5u);
    // The interrupted iteration still ends with its line before the statistics.
    EXPECT_EQ(lines[lines.size() - 4].rfind("====================[", 0), 0u) << result.out;
    unsigned long nodes = 0;
    ASSERT_EQ(sscanf(lines[lines.size() - 3].c_str(), "%lu nodes", &nodes), 1);
    EXPECT_GE(nodes, 2000u);
    EXPECT_LT(nodes, 2100u);
    // The move returned heads the last line shown.
    std::string lastLine;
    for (const std::string& line : lines) {
        if (line.size() > 2 && line[0] == ' ' && isdigit(static_cast<unsigned char>(line[1]))) lastLine = line;
    }
    ASSERT_FALSE(lastLine.empty());
    const std::string text = FormatMoveText(result.move).text;
    size_t at = lastLine.find("s  ");
    ASSERT_NE(at, std::string::npos);
    at = lastLine.find(' ', at + 3);
    EXPECT_EQ(lastLine.substr(at + 1, MoveTextSize - 1), text) << lastLine;
}

TEST_F(SearchTest, MoveNowEndsAfterTheFirstRootMove) {
    settings.transpo = 0;
    testSearch.stopAtStart = true;
    const Move first = FirstOrderedRootMove();
    const SearchOutcome result = RunSearch(5, 123);
    EXPECT_EQ(MaskVaryingFields(result.out),
              "\n"
              " 1  0.000<T>s  2  h2-h3                                          1\n"
              "====================[ T ]====================\n"
              "2 nodes (int:1, leaf:1, quies:0), <N> n/s\n"
              "20 moves in 1 times (20.00)\n");
    EXPECT_TRUE(SameMove(result.move, first));
    EXPECT_EQ(result.score, 0);
    // It stopped that one search: the next one deepens again.
    testSearch.stopAtStart = false;
    const SearchOutcome next = RunSearch(3, 0);
    EXPECT_NE(next.out.find("===================="), next.out.rfind("===================="));
    EXPECT_GT(searchState.counts.nodes, 100u);
}

TEST_F(SearchTest, DepthZeroIsOneQuiescenceSearch) {
    SetUpFen("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    searchState.lastPrintedDepth = 7;
    searchState.startPly = 3;
    const SearchOutcome result = RunSearch(0, 123);
    EXPECT_EQ(MaskVaryingFields(result.out),
              "\n 7  0.146<T>s  2  e4-d5                                          1\n");
    EXPECT_EQ(result.move.from, NoSquare);
    EXPECT_EQ(result.score, 123);
    EXPECT_EQ(searchState.startPly, 3);
}

// No node is searched, yet the root list is generated and sorted, so a legal move still comes
// back. The list holds 5 moves: three king moves, e4-e5 and e4-d5, with d1 and d2 ruled out by the
// queen on the d-file.
TEST_F(SearchTest, NegativeDepthRunsNoIteration) {
    SetUpFen("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const Move first = FirstOrderedRootMove();
    const SearchOutcome result = RunSearch(-56, 123);
    EXPECT_EQ(result.out,
              "[0 positions remaining in transposition table]\n"
              "\n"
              "0 nodes (int:0, leaf:0, quies:0), 0 n/s\n"
              "1 filled ( 0.00%), 1 reads, 0 hits ( 0.00%) 1 writes\n"
              "5 moves in 1 times ( 5.00)\n");
    EXPECT_TRUE(SameMove(result.move, first));
    EXPECT_EQ(result.score, 123);
}

TEST_F(SearchTest, NoLegalMoveEndsTheGame) {
    const struct {
        const char* fen;
        const char* lines;
    } cases[] = {
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "[Velmora] Mate\ncomputer mates\n"},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "[Velmora] Stalemate\ngame is a draw\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        SetUpFen(c.fen);
        const SearchOutcome result = RunSearch(4, 123);
        EXPECT_EQ(result.out, std::string("[0 positions remaining in transposition table]\n\n") + c.lines);
        EXPECT_EQ(result.move.from, NoSquare);
        EXPECT_EQ(result.score, 123);
    }
}

// Knight moves out and back from the initial position: every four plies the
// position repeats.
void ShuffleKnights(int plies) {
    // The cycle is indexed by the global ply, which MakeMove advances, so a second call carries on
    // where the first stopped. The ply must be a multiple of four when the initial position is on
    // the board, or the wrong knight would be moved.
    const Move cycle[] = {{Sq(7, 1), Sq(6, 3), Empty, Empty, 0},
                          {Sq(7, 8), Sq(6, 6), Empty, Empty, 0},
                          {Sq(6, 3), Sq(7, 1), Empty, Empty, 0},
                          {Sq(6, 6), Sq(7, 8), Empty, Empty, 0}};
    for (int i = 0; i < plies; i++) MakeMove(cycle[ply % 4]);
}

TEST_F(SearchTest, StartPlyIsCappedAt255) {
    settings.transpo = 0;
    ShuffleKnights(300);
    const SearchOutcome result = RunSearch(1);
    EXPECT_EQ(result.out.rfind("Warning: startPly too big!\n", 0), 0u) << result.out;
    EXPECT_EQ(searchState.startPly, 255);
    EXPECT_EQ(ply, 300);
}

TEST_F(SearchTest, RootMoveGetsTheHistoryCredit) {
    settings.transpo = 0;
    const SearchOutcome result = RunSearch(1);
    ASSERT_EQ(result.move.flags & Capture, 0);
    // Iteration 1 searches only quiescence nodes below the root, which credit nothing.
    EXPECT_EQ(searchState.history[White][result.move.from][result.move.to], 2);
}

// Direct node searches on a set-up position, without the driver.
class NodeSearchTest : public SearchFixture {
protected:
    PathMove* line = nullptr;
    // The node is the root of its own search here, so it is traced: the
    // output is dropped.
    int16_t Node(int depth, int16_t alpha = -Infinity, int16_t beta = Infinity) {
        testing::internal::CaptureStdout();
        const int16_t value = AlphaBeta(static_cast<int8_t>(depth), alpha, beta, &line);
        testing::internal::GetCapturedStdout();
        return value;
    }
    void Prepare(const char* fen) {
        if (fen != nullptr) SetUpFen(fen);
        searchState.counts = SearchCounts{};
        ClearHistory();
        searchState.startPly = ply;
        searchState.stop = 0;
        engineSide = sideToMove;
    }
    void TearDown() override {
        FreeLine(line);
        line = nullptr;
        SearchFixture::TearDown();
    }
};

TEST_F(NodeSearchTest, RepetitionIsADrawLeaf) {
    ShuffleKnights(2);
    EXPECT_FALSE(IsDraw());
    ShuffleKnights(2);
    EXPECT_TRUE(IsDraw());
    Prepare(nullptr);
    searchState.startPly = 0;
    line = NewPathMove(Move{Sq(1, 2), Sq(1, 3), Empty, Empty, 0}, nullptr);
    PathMove* const before = line;
    EXPECT_EQ(Node(3), 0);
    EXPECT_EQ(line, before);
    EXPECT_EQ(searchState.counts.leaves, 1u);
    EXPECT_EQ(searchState.counts.nodes, 1u);
    EXPECT_EQ(searchState.counts.interior, 0u);
}

// A quiescence line gets the dot; reused as a refutation line at an interior
// node it loses it again.
TEST_F(NodeSearchTest, QuiescenceLinesAreMarked) {
    settings.transpo = 0;
    Prepare("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    Node(0);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(PathMoveText(line).text, ". e4-d5");
    PathMove* const head = line;
    Node(1);
    EXPECT_EQ(line, head);
    EXPECT_STREQ(PathMoveText(line).text, " e4-d5 ");
}

TEST_F(NodeSearchTest, NodeAtThePlyLimitSearchesOnlyCaptures) {
    settings.transpo = 0;
    for (int offset : {0, 1}) {
        SCOPED_TRACE(offset);
        ResetToInitialPosition();
        ShuffleKnights(NodeSearchPlyLimit - 4 * offset);
        mutablePosition.lastIrreversiblePly[ply] = ply;  // as after a capture: no repetition
        Prepare(nullptr);
        const int16_t value = Node(4);
        if (offset == 0) {
            EXPECT_EQ(searchState.counts.interior, searchState.counts.quiescence);
            PathMove* direct = nullptr;
            EXPECT_EQ(value, Quiesce(-Infinity, Infinity, &direct, NoTableInfo));
            FreeLine(direct);
        } else {
            EXPECT_GT(searchState.counts.interior, searchState.counts.quiescence);
        }
        FreeLine(line);
        line = nullptr;
    }
}

// A mate goes into the table counted from the node that found it and comes
// out counted from the root of the search that reads it. Four quiet plies
// lead to a position where Ra8 mates: the node, four plies below the root,
// finds mate one ply below itself and stores it as such; a later search
// whose root is two plies above the node reads it as a mate three plies
// below its root.
TEST_F(NodeSearchTest, MatesAreStoredFromTheNodeAndReadFromTheRoot) {
    Prepare("6k1/1p3ppp/8/8/8/8/8/R6K w - - 0 1");
    for (const Move& move : {Move{Sq(8, 1), Sq(7, 1), Empty, Empty, 0}, Move{Sq(2, 7), Sq(2, 6), Empty, Empty, 0},
                             Move{Sq(7, 1), Sq(6, 1), Empty, Empty, 0}, Move{Sq(2, 6), Sq(2, 5), Empty, Empty, 0}})
        MakeMove(move);
    searchState.startPly = static_cast<uint16_t>(ply - 4);
    EXPECT_EQ(Node(2), MateValue - 5);
    TtResult stored;
    ASSERT_TRUE(transpositionTable.Probe(positionKey[ply], stored));
    EXPECT_EQ(stored.flag, ExactValue);
    EXPECT_EQ(stored.value, MateValue - 1);

    searchState.startPly = static_cast<uint16_t>(ply - 2);
    EXPECT_EQ(Node(2), MateValue - 3);
    EXPECT_EQ(searchState.counts.table.cuts[ExactValue], 1u);
}

// Every child of the node is cut off by an exact table entry, so a deep node
// is cheap; Ra1-a5 is the best move and earns 2^depth, which wraps at 16.
TEST_F(NodeSearchTest, HistoryCreditWrapsAtDepthSixteen) {
    Prepare("7k/8/8/8/8/8/8/R3K3 w - - 0 1");
    settings.ttMove = 0;
    const Move best{Sq(1, 1), Sq(1, 5), Empty, Empty, 0};
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    for (int i = 0; i < count; i++) {
        MakeMove(list[i]);
        uint8_t replies = 0;
        Move* replyList = nullptr;
        GenerateMoves(replies, replyList);
        ASSERT_GT(replies, 0);
        const int16_t value = SameMove(list[i], best) ? -100 : 100;
        transpositionTable.Store(positionKey[ply], ExactValue, 31, value, replyList[0], 1);
        FreeMoveList(replyList);
        UnmakeMove();
    }
    FreeMoveList(list);
    searchState.history[White][best.from][best.to] = 5;
    EXPECT_EQ(Node(15), 100);
    EXPECT_EQ(searchState.history[White][best.from][best.to], 5 + 32768);
    EXPECT_EQ(Node(16), 100);
    EXPECT_EQ(searchState.history[White][best.from][best.to], 5 + 32768);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(SameMove(line->move, best));
}

// With debugDepth 1 the root's children are traced, their children are not.
TEST_F(SearchTest, TraceShowsTheNodesNextToTheRoot) {
    settings.transpo = 0;
    settings.debugDepth = 1;
    const SearchOutcome result = RunSearch(2);
    const std::regex path(R"(  1\.  [a-h][1-8]-[a-h][1-8] )");
    const std::regex entry(R"(\d+ \(-?\d+, -?\d+\), \([0-9a-f]+, [0-9a-f]+\))");
    const std::regex toTable(R"(To table:  [a-h][1-8]-[a-h][1-8]  \(val:-?\d+, depth:1, flag:[123]\))");
    const std::vector<std::string> lines = Lines(result.out);
    int entries = 0, entriesInIteration2 = 0, tableLines = 0, iterationEnds = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("====================[", 0) == 0) iterationEnds++;
        if (std::regex_match(lines[i], entry)) {
            entries++;
            if (iterationEnds == 1) entriesInIteration2++;
            ASSERT_GT(i, 0u);
            EXPECT_TRUE(std::regex_match(lines[i - 1], path)) << lines[i - 1];
        }
        if (std::regex_match(lines[i], toTable)) tableLines++;
    }
    EXPECT_GE(entries, 40);
    // Each traced node of iteration 2 completes and reports its store.
    EXPECT_EQ(tableLines, entriesInIteration2);
}

}  // namespace
