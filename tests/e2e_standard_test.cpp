// The standard protocol mode (-protocol standard) as a GUI sees it: what
// it announces, how it writes moves and thinking, which lines it marks as
// comments, and the commands that act while it searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_runner.h"
#include "support/text_lines.h"

namespace {

const std::vector<std::string> standard = {"-protocol", "standard"};

const std::string features =
    "feature colors=1\nfeature myname=\"Velmora 1.0wb KT by T.Vorlund\"\nfeature time=1\nfeature pause=0\n"
    "feature sigint=0\nfeature sigterm=0\nfeature reuse=1\nfeature setboard=1\nfeature ping=1\nfeature san=0\n"
    "feature usermove=0\nfeature draw=0\nfeature analyze=1\nfeature exclude=1\nfeature memory=1\n"
    "feature option=\"ttBits -spin 17 7 30\"\nfeature option=\"table -combo 1 /// *2\"\n"
    "feature option=\"scheme -combo new /// old /// deep /// big1 /// *bigAll /// shallowest /// smallest /// "
    "agedDepth /// alwaysDepth\"\nfeature option=\"bucket -combo *1 /// 2 /// 4 /// 8\"\n"
    "feature option=\"keepPly -spin 180 0 65535\"\nfeature option=\"ttValue -check 1\"\n"
    "feature option=\"ttMove -check 1\"\nfeature done=1\n";

// depth, centipawns, centiseconds, nodes, a line of coordinate moves.
const std::regex thinkingLine(R"(^\d+ -?\d+ \d+ \d+( [a-h][1-8][a-h][1-8][nbrq]?)+$)");
const std::regex protocolLine(
    R"(^(feature .*|move [a-h][1-8][a-h][1-8][nbrq]?|pong \d+|Illegal move: \S+|Error \(unknown command\): \S+|)"
    R"(tellusererror Illegal position|resign|Error \(bad option\): \S+|Hint: [a-h][1-8][a-h][1-8][nbrq]?|\tno book|)"
    R"(stat01: \d+ \d+ \d+ \d+ \d+( [a-h][1-8][a-h][1-8][nbrq]?)?)$)");
const std::regex hintLine(R"(^Hint: [a-h][1-8][a-h][1-8][nbrq]?$)");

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

// Sends `input` in one piece, as a GUI's lines sent at once, and keeps the
// input open until `awaited` has appeared, so that its end plays no part.
RunResult RunUntil(const std::string& input, const std::string& awaited,
                   const std::vector<std::string>& args = standard) {
    EngineProcess engine(args);
    engine.Write(input);
    EXPECT_TRUE(engine.WaitForOutput(awaited)) << engine.Output();
    return engine.Finish();
}

// The protocol lines after the handshake's features, one string.
std::string RepliesAfterFeatures(const std::string& out) {
    std::string replies;
    bool afterFeatures = false;
    for (const std::string& line : ProtocolLines(out)) {
        if (afterFeatures) replies += line + "\n";
        afterFeatures = afterFeatures || line == "feature done=1";
    }
    return replies;
}

int CountIterations(const std::string& out) {
    int iterations = 0;
    for (const std::string& line : Lines(out)) iterations += line.rfind("# ====================[", 0) == 0;
    return iterations;
}

TEST(StandardProtocol, HandshakeBannerAndRepliesToAClient) {
    const RunResult run = RunEngine(standard, "xboard\nprotover 2\naccepted setboard\nping 1\ndraw\nponder\nping 2\n");
    EXPECT_EQ(run.exitStatus, 0);
    std::string replies;
    for (const std::string& line : ProtocolLines(run.out)) replies += line + "\n";
    EXPECT_EQ(replies, features + "pong 1\nError (unknown command): ponder\npong 2\n") << run.out;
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
    EngineProcess engine(standard);
    engine.Write("xboard\nprotover 2\nnew\nsd 1\ne2e4\n");
    ASSERT_TRUE(engine.WaitForOutput("\nmove ")) << engine.Output();
    engine.Write("new\nforce\ne2e4\ne7e5\nping 3\nresult 1-0 {x}\nwhite\nblack\nping 4\n");
    const RunResult run = engine.Finish();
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
    EXPECT_EQ(CountIterations(capped.out), 3) << capped.out;
}

// quit ends the program while the reader may still be taking in the lines
// sent after it: the sanitizer builds report any touch of what the end of
// the program freed (on stderr, which fails the run).
TEST(StandardProtocol, QuitWithMoreInputArriving) {
    std::string more;
    for (int i = 0; i < 2000; ++i) more += "e2e4\n";
    for (int attempt = 0; attempt < 5; ++attempt) {
        const RunResult run = RunEngine(standard, "xboard\nquit\n" + more);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(run.out.ends_with("# velmora terminating!\n")) << run.out;
    }
}

// Lines sent with "go" wait while a search too short to look at its input
// runs: before the move is sent, a command that leaves it unplayed keeps it
// back and is carried out; the other lines follow the move in order.
TEST(StandardProtocol, WaitingCommandsAreSeenBeforeTheMoveIsSent) {
    const struct {
        const char* after;
        const char* replies;
    } cases[] = {
        {"force\nping 1\n", "pong 1\n"},
        {"result 1-0 {White mates}\nping 1\n", "pong 1\n"},
        {"new\nping 1\n", "pong 1\n"},
        {"setboard 4k3/8/8/8/8/8/8/4K3 b - - 0 1\nping 1\n", "pong 1\n"},
        {"edit\n#\nKa1\nc\nKa3\nQb3\n.\nping 1\n", "pong 1\n"},  // a stalemate: nothing to play
        {"analyze\nexit\nping 1\n", "pong 1\n"},  // the position searched is analysed instead
        {"ping 1\nquit\n", "pong 1\n"},
        {"ping 1\ntime 500\notim 500\nping 2\n", "move d2d4\npong 1\npong 2\n"},
    };
    for (const char* depth : {"1", "2", "4"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("sd ") + depth + ": " + c.after);
            const std::string input = std::string("xboard\nprotover 2\nnew\nsd ") + depth + "\ngo\n" + c.after;
            const std::string replies = c.replies;
            const RunResult run = RunUntil(input, replies.substr(replies.rfind('\n', replies.size() - 2) + 1));
            EXPECT_EQ(RepliesAfterFeatures(run.out), replies) << run.out;
        }
    }
}

// Every search starts unstopped, whatever ended the one before: here the
// engine is mated or stalemated, then given a position with moves.
TEST(StandardProtocol, ASearchAfterTheGameEndedDeepens) {
    const struct {
        const char* ended;
        const char* next;
    } cases[] = {
        {"force\nf2f3\ne7e5\ng2g4\nd8h4\n", "force\nremove\ngo\n"},
        {"setboard k7/8/1Q6/8/8/8/8/7K b - - 0 1\n",
         "force\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\ngo\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ended);
        EngineProcess engine(standard);
        engine.Write(std::string("xboard\nprotover 2\nnew\n") + c.ended + "sd 3\ngo\nping 1\n");
        ASSERT_TRUE(engine.WaitForOutput("\npong 1\n")) << engine.Output();
        EXPECT_NE(engine.Output().find("# [Velmora] "), std::string::npos) << engine.Output();
        const size_t from = engine.Output().size();
        engine.Write(std::string(c.next) + "ping 2\n");
        ASSERT_TRUE(engine.WaitForOutput("\npong 2\n", 30, from)) << engine.Output();
        const std::string next = engine.Output().substr(from);
        EXPECT_EQ(CountIterations(next), 3) << next;
        EXPECT_NE(next.find("\nmove "), std::string::npos) << next;
        engine.Finish();
    }
}

// A clock value that is not finite or out of range is refused with a
// protocol line, and the clock stays as it was.
TEST(StandardProtocol, BadClockValuesAreRefused) {
    const struct {
        const char* line;
        bool refused;
    } cases[] = {
        {"level 40 5 0", false},
        {"level 0 2 12", false},
        {"level 1000 1000 1000", false},
        {"level 40 0:30 0.5", false},
        {"level 40 999:60 0", false},
        {"level 40 5 nan", true},
        {"level 40 5 -nan", true},
        {"level 40 5 inf", true},
        {"level 40 nan 0", true},
        {"level 40 5:inf 0", true},
        {"level nan 5 0", true},
        {"level 99999999999 5 0", true},
        {"level 1001 5 0", true},
        {"level -1 5 0", true},
        {"level 40.5 5 0", true},
        {"level 40 1000.5 0", true},
        {"level 40 999:61 0", true},
        {"level 40 5 1000.5", true},
        {"level 40 5 -1", true},
        {"time 0", false},
        {"time 2147483647", false},
        {"time 2147483648", true},
        {"time -1", true},
        {"time nan", true},
        {"time inf", true},
        {"otim 100", false},
        {"otim -5", true},
        {"otim -nan", true},
    };
    std::string input = "xboard\nprotover 2\nnew\n", replies;
    int ping = 0;
    for (const auto& c : cases) {
        input += std::string(c.line) + "\nping " + std::to_string(++ping) + "\n";
        if (c.refused) replies += std::string("Error (bad clock value): ") + c.line + "\n";
        replies += "pong " + std::to_string(ping) + "\n";
    }
    EXPECT_EQ(RepliesAfterFeatures(RunUntil(input, "pong " + std::to_string(ping) + "\n").out), replies);

    // A refused value would stop the search after one iteration; the clock
    // kept leaves sd to end it.
    const RunResult kept = RunUntil(
        "xboard\nprotover 2\nnew\nlevel 40 5 0\ntime 30000\notim 30000\nlevel 40 5 nan\ntime -1\nsd 3\ngo\nping 1\n",
        "pong 1\n");
    EXPECT_EQ(CountIterations(kept.out), 3) << kept.out;
}

// The end of input ends a search given a minute, and the program with it:
// the best move so far is sent.
TEST(StandardProtocol, EndOfInputEndsTheSearch) {
    EngineProcess engine(standard);
    engine.Write("xboard\nprotover 2\nnew\npost\nst 60\ngo\n");
    ASSERT_TRUE(engine.WaitForOutput("\n5 ")) << engine.Output();  // thinking at depth 5
    const RunResult run = engine.Finish(10);
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.out.find("\nmove "), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("# Allocated path moves: 0\n")) << run.out;
    EXPECT_EQ(run.exitStatus, 0);
}

// The thinking line that begins at the first "1 " line at or after `from`,
// once it is whole: the first line of the next search after `from`.
std::string FirstThinkingAfter(EngineProcess& engine, size_t from) {
    if (!engine.WaitForOutput("\n1 ", 30, from)) return "";
    const size_t start = engine.Output().find("\n1 ", from) + 1;
    if (!engine.WaitForOutput("\n", 30, start)) return "";
    return engine.Output().substr(start, engine.Output().find('\n', start) - start);
}

// The moves of a thinking line.
std::vector<std::string> LineMoves(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> moves;
    std::string word;
    for (int field = 0; stream >> word; ++field)
        if (field >= 4) moves.push_back(word);
    return moves;
}

// Sends `command` and a ping; the output's length once the pong is there.
size_t Acknowledged(EngineProcess& engine, const std::string& command, int ping) {
    const size_t from = engine.Output().size();
    const std::string pong = "pong " + std::to_string(ping) + "\n";
    engine.Write(command + "\nping " + std::to_string(ping) + "\n");
    EXPECT_TRUE(engine.WaitForOutput(pong, 30, from)) << command << "\n" << engine.Output().substr(from);
    return engine.Output().find(pong, from) + pong.size();
}

// Sends "." and returns the status line that answers it.
std::string StatusLine(EngineProcess& engine) {
    const size_t asked = engine.Output().size();
    engine.Write(".\n");
    if (!engine.WaitForOutput("stat01: ", 10, asked)) return "no status";
    const size_t at = engine.Output().find("stat01: ", asked);
    if (!engine.WaitForOutput("\n", 10, at)) return "no status";
    return engine.Output().substr(at, engine.Output().find('\n', at) - at);
}

// Analysis goes on over every new position (a move, undo, setboard, new),
// each searched from its first iteration: the first move of each new line is
// one of that position's. exit leaves it and nothing more is searched.
TEST(StandardProtocol, AnalysisFollowsThePositionUntilExit) {
    const struct {
        const char* command;
        std::regex firstMove;
    } steps[] = {
        {"e2e4", std::regex("[a-h][78][a-h][56]")},      // Black to move
        {"undo", std::regex("[a-h][12][a-h][34]")},      // White again
        {"setboard k7/8/1K6/8/8/8/8/7R w - - 0 1", std::regex("h1h8")},  // the only mate
        {"new\npost", std::regex("[a-h][12][a-h][34]")},  // new ends posting, as always
    };
    EngineProcess engine(standard);
    engine.Write("xboard\nprotover 2\nnew\npost\nanalyze\n");
    const std::string first = FirstThinkingAfter(engine, 0);
    EXPECT_TRUE(std::regex_match(first, thinkingLine)) << engine.Output();
    int ping = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        const size_t from = Acknowledged(engine, step.command, ++ping);
        const std::string line = FirstThinkingAfter(engine, from);
        ASSERT_FALSE(LineMoves(line).empty()) << engine.Output().substr(from);
        EXPECT_TRUE(std::regex_match(LineMoves(line)[0], step.firstMove)) << line;
    }
    const size_t left = Acknowledged(engine, "exit", ++ping);
    const size_t after = Acknowledged(engine, "post", ++ping);
    for (const std::string& line : ProtocolLines(engine.Output().substr(left, after - left)))
        EXPECT_FALSE(std::regex_match(line, thinkingLine)) << line;
    engine.Write("quit\n");
    const RunResult run = engine.Finish(10);
    ExpectOnlyProtocolAndComments(run.out);
    EXPECT_EQ(run.exitStatus, 0);
}

// "." answers with the analysis's status while it runs, without restarting
// it; excluded root moves are neither searched nor counted, include brings
// them back, and with every move excluded nothing is searched.
TEST(StandardProtocol, AnalysisStatusAndExcludedMoves) {
    const std::regex status(R"(stat01: (\d+) (\d+) (\d+) (\d+) (\d+)( ([a-h][1-8][a-h][1-8]))?)");
    EngineProcess engine(standard);
    engine.Write("xboard\nprotover 2\nnew\nforce\nsetboard 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\npost\nanalyze\n");
    ASSERT_FALSE(FirstThinkingAfter(engine, 0).empty()) << engine.Output();
    // The status: all 16 root moves (5 king, 10 rook, castling), each time
    // of the same search, which goes on deeper.
    std::vector<std::string> texts;
    for (int look = 0; look < 3; ++look) texts.push_back(StatusLine(engine));
    int depth = 0;
    for (const std::string& text : texts) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, status)) << text;
        EXPECT_EQ(match[5].str(), "16") << text;
        EXPECT_LT(std::stoi(match[4].str()), 16) << text;
        EXPECT_GE(std::stoi(match[3].str()), depth) << text;
        depth = std::stoi(match[3].str());
    }
    const size_t asked = engine.Output().find(texts.back());
    EXPECT_TRUE(engine.WaitForOutput("\n" + std::to_string(depth + 1) + " ", 30, asked))
        << "the search did not go on: " << engine.Output().substr(asked);
    EXPECT_EQ(engine.Output().find("\n1 ", asked), std::string::npos) << "a status request restarted the analysis";

    const struct {
        const char* command;
        const char* total;     // root moves in the status
        const char* notFirst;  // a move no new line may begin with
    } cases[] = {
        {"exclude a1a8", "15", "a1a8"},
        {"exclude e1c1", "14", "e1c1"},
        {"include a1a8", "15", "e1c1"},
        {"include all", "16", ""},
        {"exclude e1e2", "15", "e1e2"},
    };
    // The root moves counted once the command's search has begun.
    auto rootMoves = [&engine, &status](size_t start) {
        if (FirstThinkingAfter(engine, start).empty()) return std::string("no search");
        const std::string text = StatusLine(engine);
        std::smatch match;
        return std::regex_match(text, match, status) ? match[5].str() : text;
    };
    int ping = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const size_t start = Acknowledged(engine, c.command, ++ping);
        const std::string line = FirstThinkingAfter(engine, start);
        ASSERT_FALSE(LineMoves(line).empty()) << engine.Output().substr(start);
        EXPECT_NE(LineMoves(line)[0], c.notFirst) << line;
        EXPECT_EQ(rootMoves(start), c.total);
    }
    // A move is forgotten with the position it was excluded in, also when
    // that position comes back.
    Acknowledged(engine, "e1d1", ++ping);
    EXPECT_EQ(rootMoves(Acknowledged(engine, "undo", ++ping)), "16");
    // Nothing left to search: no line until a move is included again.
    const size_t none = Acknowledged(engine, "exclude all", ++ping);
    const size_t still = Acknowledged(engine, "ping 0", ++ping);
    for (const std::string& line : ProtocolLines(engine.Output().substr(none, still - none)))
        EXPECT_FALSE(std::regex_match(line, thinkingLine)) << line;
    const size_t back = Acknowledged(engine, "include e1d2", ++ping);
    const std::string only = FirstThinkingAfter(engine, back);
    ASSERT_FALSE(LineMoves(only).empty());
    EXPECT_EQ(LineMoves(only)[0], "e1d2");
    engine.Write("quit\n");
    EXPECT_EQ(engine.Finish(10).exitStatus, 0);
}

// pychess stops an analysis with exit and then an empty board: the board is
// refused without a message for the user, and the game stays.
TEST(StandardProtocol, EmptyBoardAfterExitIsRefusedQuietly) {
    const RunResult run = RunUntil(
        "xboard\nprotover 2\nnew\nforce\ne2e4\nanalyze\nexit\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\ne7e5\nping 1\n",
        "pong 1\n");
    EXPECT_EQ(RepliesAfterFeatures(run.out), "pong 1\n") << run.out;
    EXPECT_NE(run.out.find("# ERROR: "), std::string::npos) << run.out;
}

// exit outside analysis leaves the engine as it was: the game goes on.
TEST(StandardProtocol, ExitOutsideAnalysisDoesNothing) {
    const RunResult run = RunUntil("xboard\nprotover 2\nnew\nsd 2\nexit\ne2e4\nping 1\n", "pong 1\n");
    const std::vector<std::string> replies = Lines(RepliesAfterFeatures(run.out));
    ASSERT_EQ(replies.size(), 2u) << run.out;
    EXPECT_EQ(replies[0].rfind("move ", 0), 0u);
    EXPECT_EQ(replies[1], "pong 1");
}

// hint: after the engine's move, the reply its last line predicts; with no
// line for the position, a short search's move (its lines are not shown).
// bk: no book.
TEST(StandardProtocol, HintAndBook) {
    EngineProcess engine(standard);
    engine.Write("xboard\nprotover 2\nnew\npost\nsd 4\ne2e4\n");
    ASSERT_TRUE(engine.WaitForOutput("\nmove ")) << engine.Output();
    size_t from = Acknowledged(engine, "hint", 1);
    std::string lastThinking, move, hint;
    for (const std::string& line : ProtocolLines(engine.Output().substr(0, from))) {
        if (std::regex_match(line, thinkingLine) && move.empty()) lastThinking = line;
        if (line.rfind("move ", 0) == 0) move = line.substr(5);
        if (std::regex_match(line, hintLine)) hint = line.substr(6);
    }
    const std::vector<std::string> predicted = LineMoves(lastThinking);
    ASSERT_GE(predicted.size(), 2u) << engine.Output();
    EXPECT_EQ(predicted[0], move);
    EXPECT_EQ(hint, predicted[1]);

    // The prediction is for that position only: after another move the
    // hint is searched for.
    const size_t played = Acknowledged(engine, "force\n" + predicted[1] + "\nhint\nbk", 2);
    const std::vector<std::string> lines = ProtocolLines(engine.Output().substr(from, played - from));
    std::vector<std::string> replies;
    for (const std::string& line : lines) {
        EXPECT_FALSE(std::regex_match(line, thinkingLine)) << line;
        replies.push_back(line);
    }
    ASSERT_EQ(replies.size(), 4u) << engine.Output().substr(from);
    EXPECT_TRUE(std::regex_match(replies[0], hintLine)) << replies[0];
    EXPECT_EQ(replies[1], "\tno book");
    EXPECT_EQ(replies[2], "");
    EXPECT_EQ(replies[3], "pong 2");
    engine.Write("quit\n");
    EXPECT_EQ(engine.Finish(10).exitStatus, 0);
}

// The statistics of two searches of the engine, one for each side, as the
// table's settings make them.
std::string StatisticsOfTwoSearches(const std::vector<std::string>& args, const std::string& commands) {
    std::vector<std::string> all = standard;
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run =
        RunUntil("xboard\nprotover 2\nnew\nsd 4\n" + commands + "go\nping 1\ngo\nping 2\n", "pong 2\n", all);
    std::string statistics;
    const std::regex counts(R"(^# (\d+ nodes \([^)]*\)|\d+ filled .*?)(, \d+ n/s)?$)");
    std::smatch match;
    for (const std::string& line : Lines(run.out))
        if (std::regex_match(line, match, counts)) statistics += match[1].str() + "\n";
    EXPECT_EQ(std::count(statistics.begin(), statistics.end(), '\n'), 4) << run.out;
    return statistics;
}

// A table setting changed by a GUI searches as the same setting given on
// the command line: memory as the size it stands for, each option as its
// command-line option; depth is sd.
TEST(StandardProtocol, MemoryAndOptionsSetTheTable) {
    const struct {
        const char* commands;
        std::vector<std::string> args;
    } cases[] = {
        {"memory 1\n", {"-ttBits", "15"}},  // 2^15 entries of 20 bytes: 640 KB
        {"memory 64\n", {"-ttBits", "21"}},
        {"memory 0\n", {"-ttBits", "8"}},   // too little for any: the smallest two-level table
        {"option ttBits=12\n", {"-ttBits", "12"}},
        {"option table=1\n", {"-table", "1"}},
        {"option scheme=old\n", {"-scheme", "old"}},
        {"option scheme=agedDepth\noption bucket=4\noption scheme=smallest\n",
         {"-bucket", "4", "-scheme", "smallest"}},
        {"option keepPly=0\n", {"-keepPly", "0"}},
        {"option ttValue=0\n", {"-ttValue", "0"}},
        {"option ttMove=0\n", {"-ttMove", "0"}},
        {"option ttBits=12\nmemory 1\n", {"-ttBits", "15"}},
        {"depth 2\nsd 4\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        EXPECT_EQ(StatisticsOfTwoSearches({}, c.commands), StatisticsOfTwoSearches(c.args, ""));
    }
    // Each option feature shows the value in force.
    const RunResult shown =
        RunEngine({"-protocol", "standard", "-ttBits", "20", "-scheme", "old", "-keepPly", "9", "-ttMove", "0"},
                  "xboard\nprotover 2\n");
    for (const char* feature : {"\"ttBits -spin 20 7 30\"", "*old ///", "\"keepPly -spin 9 0 65535\"",
                                "\"ttMove -check 0\"", "\"ttValue -check 1\""})
        EXPECT_NE(shown.out.find("\nfeature option=" + std::string(feature[0] == '*' ? "\"scheme -combo new /// " : "") +
                                 feature),
                  std::string::npos)
            << feature << "\n" << shown.out;
}

// A size on the command line stays, and a comment says why; values the
// table cannot take are refused, and depth is sd.
TEST(StandardProtocol, MemoryAndOptionsThatAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* command;
        const char* reply;    // protocol line, if any
        const char* comment;  // the comment line that explains
    } cases[] = {
        {{"-ttBits", "18"}, "memory 64", "",
         "# memory 64 ignored: -ttBits 18 on the command line sets the table's size"},
        {{}, "memory lots", "", "# ERROR: megabytes expected after 'memory'"},
        {{}, "option ttBits=5", "Error (bad option): ttBits=5",
         "# at least 2^8 entries with these levels and buckets; the table stays as it was"},
        {{}, "option ttBits=31", "Error (bad option): ttBits=31", ""},
        {{}, "option bucket=3", "Error (bad option): bucket=3", ""},
        {{}, "option bucket=2", "Error (bad option): bucket=2",
         "# a bucket needs the scheme 'shallowest', 'smallest', 'agedDepth' or 'alwaysDepth'; the table stays as it "
         "was"},
        {{}, "option scheme=smallest", "Error (bad option): scheme=smallest",
         "# the schemes 'shallowest', 'smallest' and 'alwaysDepth' need a bucket of 2, 4 or 8; the table stays as it "
         "was"},
        {{}, "option scheme=fifo", "Error (bad option): scheme=fifo", ""},
        {{}, "option ttValue=2", "Error (bad option): ttValue=2", ""},
        {{}, "option Hash=64", "Error (bad option): Hash=64", ""},
        {{}, "depth x", "", "# ERROR: depth from 0 to 127 expected after 'sd'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> args = standard;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = RunEngine(args, std::string("xboard\nprotover 2\n") + c.command + "\nping 1\n");
        const std::string expected = std::string(c.reply) + (c.reply[0] ? "\n" : "") + "pong 1\n";
        EXPECT_EQ(RepliesAfterFeatures(run.out), expected) << run.out;
        if (c.comment[0] != '\0') {
            EXPECT_NE(run.out.find(std::string("\n") + c.comment + "\n"), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.out.find("# New transposition table"), std::string::npos) << run.out;
    }
}

}  // namespace
