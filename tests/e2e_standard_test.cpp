// The standard protocol mode (-protocol standard) as a GUI sees it: what
// it announces, how it writes moves and thinking, which lines it marks as
// comments, and the commands that act while it searches.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_runner.h"

namespace {

const std::vector<std::string> standard = {"-protocol", "standard"};

const std::string features =
    "feature colors=1\nfeature myname=\"Velmora 1.0wb KT by T.Vorlund\"\nfeature time=1\nfeature pause=0\n"
    "feature sigint=0\nfeature sigterm=0\nfeature reuse=1\nfeature setboard=1\nfeature ping=1\nfeature san=0\n"
    "feature usermove=0\nfeature draw=0\nfeature analyze=0\nfeature done=1\n";

// depth, centipawns, centiseconds, nodes, a line of coordinate moves.
const std::regex thinkingLine(R"(^\d+ -?\d+ \d+ \d+( [a-h][1-8][a-h][1-8][nbrq]?)+$)");
const std::regex protocolLine(
    R"(^(feature .*|move [a-h][1-8][a-h][1-8][nbrq]?|pong \d+|Illegal move: \S+|Error \(unknown command\): \S+|)"
    R"(tellusererror Illegal position|resign)$)");

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The lines meant for the GUI, in order: everything that is no comment.
std::vector<std::string> ProtocolLines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(text))
        if (line.empty() || line[0] != '#') lines.push_back(line);
    return lines;
}

// Every line is a comment, a protocol reply or (after post) a thinking line:
// nothing a client could take for a command or a move.
void ExpectOnlyProtocolAndComments(const std::string& out) {
    for (const std::string& line : ProtocolLines(out))
        EXPECT_TRUE(std::regex_match(line, protocolLine) || std::regex_match(line, thinkingLine)) << "'" << line << "'";
}

TEST(StandardProtocol, HandshakeBannerAndRepliesToAClient) {
    const RunResult run = RunEngine(standard, "xboard\nprotover 2\naccepted setboard\nping 1\ndraw\nhint\nping 2\n");
    EXPECT_EQ(run.exitStatus, 0);
    std::string replies;
    for (const std::string& line : ProtocolLines(run.out)) replies += line + "\n";
    EXPECT_EQ(replies, features + "pong 1\nError (unknown command): hint\npong 2\n") << run.out;
    // The banner, the settings and the counters are all there, as comments.
    EXPECT_NE(run.out.find("# Velmora chess engine v1.0wb KT\n"), std::string::npos);
    EXPECT_NE(run.out.find("# Choosing default nrTtBits 49\n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("# Allocated path moves: 0\n")) << run.out;
}

// A short game: coordinates both ways, thinking only between post and nopost,
// every search line and statistic a comment.
TEST(StandardProtocol, GameInCoordinatesWithThinkingAfterPost) {
    const RunResult run =
        RunEngine(standard, "xboard\nprotover 2\nnew\nsd 3\ne2e4\npost\nd2d4\nnopost\ng1f3\ne2e5\nquit\n");
    ExpectOnlyProtocolAndComments(run.out);
    std::vector<std::string> moves, thinking;
    for (const std::string& line : ProtocolLines(run.out)) {
        if (line.rfind("move ", 0) == 0) moves.push_back(line);
        if (std::regex_match(line, thinkingLine)) thinking.push_back(line);
    }
    ASSERT_EQ(moves.size(), 3u) << run.out;
    // Only the second search ran after post: its lines, deepening to 3.
    ASSERT_FALSE(thinking.empty()) << run.out;
    EXPECT_EQ(thinking.front().substr(0, 2), "1 ");
    EXPECT_EQ(thinking.back().substr(0, 2), "3 ");
    const size_t second = run.out.find("\n" + moves[1] + "\n");
    EXPECT_GT(run.out.find(thinking.front()), run.out.find("\n" + moves[0] + "\n"));
    EXPECT_LT(run.out.find(thinking.back()), second);
    EXPECT_EQ(ProtocolLines(run.out).back(), "Illegal move: e2e5") << run.out;
}

// The engine's castling is its king's move and its underpromotion names the
// piece (each position's only mate, or a fork that wins the queen).
TEST(StandardProtocol, SetboardAndTheEnginesSpecialMoves) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"8/8/8/8/4ppp1/2N1pkp1/8/4K2R w K - 0 1", "move e1g1"},
        {"8/8/8/8/2ppp3/2pkp1N1/8/R3K3 w Q - 0 1", "move e1c1"},
        {"8/1q1P4/4k3/8/8/8/K7/8 w - - 0 1", "move d7d8n"},
    };
    for (const auto& c : cases) {
        const RunResult run = RunEngine(standard, std::string("xboard\nprotover 2\nforce\nsetboard ") + c.fen +
                                                      "\nsd 4\ngo\nping 5\n");
        const std::vector<std::string> lines = ProtocolLines(run.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.move) << run.out;
        EXPECT_EQ(lines.back(), "pong 5");
        // No "post" was sent (nor "new"): no thinking line, which a client
        // such as knights would read as moves.
        for (const std::string& line : lines) EXPECT_FALSE(std::regex_match(line, thinkingLine)) << line;
    }
}

// A position setboard refuses leaves the old game in place: the moves
// before it can still be taken back.
TEST(StandardProtocol, RefusedSetboardKeepsTheGame) {
    const char* refused[] = {
        "8/8/8/8/8/8/8/4K3 w - - 0 1",            // no black king
        "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",          // castling without rooks
        "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1",         // the side not to move is in check
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",           // no side to move
        "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k w - - 0 1",  // more pieces than promotions allow
    };
    for (const char* fen : refused) {
        SCOPED_TRACE(fen);
        const RunResult run = RunEngine(standard, std::string("xboard\nprotover 2\nforce\ne2e4\nsetboard ") + fen +
                                                      "\ne7e5\ne5e4\nping 1\n");
        const std::vector<std::string> lines = ProtocolLines(run.out);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "tellusererror Illegal position");
        EXPECT_EQ(lines[lines.size() - 2], "Illegal move: e5e4");  // e7e5 was legal: the old game goes on
        EXPECT_NE(run.out.find("# ERROR: "), std::string::npos) << run.out;  // the reason, as a comment
    }
}

// "new" resets a reused engine: after a game it starts from the initial
// position, and sd no longer limits it.
TEST(StandardProtocol, NewStartsAFreshGameForAReusedEngine) {
    const RunResult run =
        RunEngine(standard, "xboard\nprotover 2\nnew\nsd 1\ne2e4\nnew\nforce\ne2e4\ne7e5\nping 3\nresult 1-0 {x}\n"
                            "white\nblack\nping 4\n");
    std::vector<std::string> lines = ProtocolLines(run.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("move ", 0), 0u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2], "pong 3");
    EXPECT_EQ(lines.back(), "pong 4") << "moved after result";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Commands read while the engine searches a move it was given 60 s for: "?"
// plays the best move at once, force leaves it unplayed, quit ends the
// program.
TEST(StandardProtocol, CommandsActDuringTheSearch) {
    EngineProcess engine(standard);
    engine.Write("xboard\nprotover 2\nnew\npost\nst 60\ne2e4\n");
    ASSERT_TRUE(engine.WaitForOutput("\n6 ")) << engine.Output();  // thinking at depth 6
    auto start = std::chrono::steady_clock::now();
    engine.Write("?\n");
    ASSERT_TRUE(engine.WaitForOutput("\nmove ", 10)) << engine.Output();
    EXPECT_LT(SecondsSince(start), 5.0);

    size_t from = engine.Output().size();
    engine.Write("go\n");  // the engine plays White now
    ASSERT_TRUE(engine.WaitForOutput("\n5 ", 30, from)) << engine.Output();
    engine.Write("force\nping 7\n");
    ASSERT_TRUE(engine.WaitForOutput("pong 7", 10, from)) << engine.Output();
    EXPECT_EQ(engine.Output().find("\nmove ", from), std::string::npos) << engine.Output();

    from = engine.Output().size();
    engine.Write("go\n");
    ASSERT_TRUE(engine.WaitForOutput("\n4 ", 30, from)) << engine.Output();
    start = std::chrono::steady_clock::now();
    engine.Write("quit\n");
    const RunResult run = engine.Finish(10);
    EXPECT_FALSE(run.timedOut);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(run.out.find("\nmove ", from), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("# velmora terminating!\n")) << run.out;
    EXPECT_EQ(run.exitStatus, 0);
}

// The clock decides: with one second left for the rest of the game the move
// comes within that second; "st 1" is spent, not exceeded; sd caps the depth
// of a timed search.
TEST(StandardProtocol, TheClockBudgetsEachMove) {
    const struct {
        const char* clock;
        double atLeast, atMost;
    } cases[] = {
        {"level 0 0:01 0\ntime 100\notim 100\n", 0.0, 1.0},
        {"st 1\n", 0.3, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        EngineProcess engine(standard);
        engine.Write(std::string("xboard\nprotover 2\nnew\n") + c.clock);
        engine.Write("ping 1\n");
        ASSERT_TRUE(engine.WaitForOutput("pong 1"));
        const auto start = std::chrono::steady_clock::now();
        engine.Write("e2e4\n");
        ASSERT_TRUE(engine.WaitForOutput("\nmove ", 10)) << engine.Output();
        const double seconds = SecondsSince(start);
        EXPECT_GE(seconds, c.atLeast);
        EXPECT_LT(seconds, c.atMost);
        engine.Write("quit\n");
        engine.Finish(10);
    }
    const RunResult capped = RunEngine(standard, "xboard\nprotover 2\nnew\nst 30\nsd 3\ne2e4\n");
    int iterations = 0;
    for (const std::string& line : Lines(capped.out)) iterations += line.rfind("# ====================[", 0) == 0;
    EXPECT_EQ(iterations, 3) << capped.out;
}

}  // namespace
