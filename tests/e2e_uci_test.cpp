// The UCI mode (-protocol uci) as a UCI client sees it: the handshake and
// options, positions with every kind of move, the searches a client starts
// and stops, mate and stalemate, and what the engine says to bad input.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_runner.h"
#include "support/text_lines.h"

namespace {

const std::vector<std::string> uci = {"-protocol", "uci"};

const std::string handshake =
    "id name Velmora 1.0wb KT\n"
    "id author T.Vorlund\n"
    "option name Hash type spin default 3 min 1 max 20480\n"
    "option name Ponder type check default false\n"
    "option name Table Levels type combo default 2 var 1 var 2\n"
    "option name Table Bucket type combo default 1 var 1 var 2 var 4 var 8\n"
    "option name Table Scheme type combo default bigAll var new var old var deep var big1 var bigAll var shallowest "
    "var smallest var agedDepth var alwaysDepth\n"
    "option name Table Keep Ply type spin default 180 min 0 max 65535\n"
    "option name Use Table Values type check default true\n"
    "option name Use Table Moves type check default true\n"
    "uciok\n";

const std::string move = "[a-h][1-8][a-h][1-8][nbrq]?";
// Every line a UCI client may read from the engine.
const std::regex uciLine("^(id (name|author) .+|option name .+ type (spin|check|combo)( .+)?|uciok|readyok|"
                         "bestmove (" + move + "( ponder " + move + ")?|0000)|"
                         "info depth \\d+ score (cp|mate) -?\\d+( time \\d+ nodes \\d+ nps \\d+ pv( " + move + ")+)?|"
                         "info string .+)$");
const std::regex bestmoveLine("^bestmove " + move + "( ponder " + move + ")?$");

// The lines of the protocol itself: all but the info strings.
std::vector<std::string> Replies(const std::string& out) {
    std::vector<std::string> replies;
    for (const std::string& line : Lines(out))
        if (line.rfind("info string ", 0) != 0) replies.push_back(line);
    return replies;
}

// The replies without the thinking lines.
std::vector<std::string> Answers(const std::string& out) {
    std::vector<std::string> answers;
    for (const std::string& line : Replies(out))
        if (line.rfind("info depth ", 0) != 0) answers.push_back(line);
    return answers;
}

std::vector<std::string> ThinkingLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Replies(out))
        if (line.rfind("info depth ", 0) == 0) lines.push_back(line);
    return lines;
}

// The thinking lines without their time and speed: what a search to a
// fixed depth finds, node for node.
std::string SearchedNodes(const std::string& out) {
    std::string nodes;
    for (const std::string& line : ThinkingLines(out))
        nodes += line.substr(0, line.find(" time ")) + line.substr(line.find(" nodes "), line.find(" nps ") - line.find(" nodes ")) +
                 line.substr(line.find(" pv ")) + "\n";
    return nodes;
}

void ExpectOnlyUciLines(const std::string& out) {
    for (const std::string& line : Lines(out)) EXPECT_TRUE(std::regex_match(line, uciLine)) << "'" << line << "'";
}

size_t Count(const std::string& text, const std::string& part, size_t from = 0) {
    size_t count = 0;
    for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Waits until `part` has appeared `count` times at or after `from`.
bool WaitForCount(EngineProcess& engine, const std::string& part, size_t count, size_t from = 0) {
    while (Count(engine.Output(), part, from) < count) {
        size_t last = engine.Output().rfind(part);
        if (last == std::string::npos || last < from) last = from;
        if (!engine.WaitForOutput(part, 30, Count(engine.Output(), part, from) == 0 ? from : last + 1)) return false;
    }
    return true;
}

// "uci" and `input` in one piece, the input kept open until `bestmoves`
// moves have come (the end of input would end a search), and then quit;
// with no move awaited, until the readyok of an isready sent last.
RunResult RunUci(const std::string& input, size_t bestmoves, const std::vector<std::string>& args = uci) {
    EngineProcess engine(args);
    const size_t readies = Count(input, "isready") + 1;
    engine.Write("uci\n" + input + (bestmoves == 0 ? "isready\n" : ""));
    if (bestmoves == 0) {
        EXPECT_TRUE(WaitForCount(engine, "\nreadyok\n", readies)) << engine.Output();
    } else {
        EXPECT_TRUE(WaitForCount(engine, "\nbestmove ", bestmoves)) << engine.Output();
    }
    engine.Write("quit\n");
    RunResult run = engine.Finish(10);
    EXPECT_EQ(run.exitStatus, 0);
    ExpectOnlyUciLines(run.out);
    return run;
}

std::string AfterHandshake(const std::vector<std::string>& answers) {
    std::string text;
    bool after = false;
    for (const std::string& line : answers) {
        if (after) text += line + "\n";
        after = after || line == "uciok";
    }
    return text;
}

TEST(UciProtocol, HandshakeNamesTheEngineAndItsOptions) {
    const RunResult run = RunUci("", 0);
    std::string replies;
    for (const std::string& line : Replies(run.out)) replies += line + "\n";
    EXPECT_EQ(replies, handshake + "readyok\n") << run.out;
    // The banner and the settings are there, as info strings.
    EXPECT_EQ(run.out.rfind("info string Velmora chess engine v1.0wb KT\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\ninfo string Choosing default nrTtBits 49\n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\ninfo string velmora terminating!\n")) << run.out;
    EXPECT_EQ(run.out.find("\n\n"), std::string::npos) << "an empty line";
}

// The commands that answer at once, and those that change nothing without
// a search; words before a command are passed over.
TEST(UciProtocol, CommandsWithoutASearch) {
    const struct {
        const char* input;
        std::string answers;
    } cases[] = {
        {"isready\n", "readyok\n"},
        {"ucinewgame\nisready\n", "readyok\n"},
        {"debug on\nregister later\ndebug off\nisready\n", "readyok\n"},
        {"stop\nponderhit\nisready\n", "readyok\n"},
        {"joho isready\n", "readyok\n"},
        {"setoption name Ponder value true\nsetoption name hash value 3\nisready\n", "readyok\n"},
        {"uci\n", handshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult run = RunUci(c.input, 0);
        EXPECT_EQ(AfterHandshake(Answers(run.out)), c.answers + "readyok\n") << run.out;
    }
}

// Searches as "go" asks for them: the move is legal, and the thinking lines
// deepen to the depth asked for.
TEST(UciProtocol, GoSearchesAndAnswersWithTheBestMove) {
    const struct {
        const char* input;
        int depth;  // of the last thinking line; 0 when not fixed
    } cases[] = {
        {"position startpos\ngo depth 3\n", 3},
        {"position startpos moves e2e4 e7e5\ngo depth 4\n", 4},
        {"ucinewgame\nposition startpos moves d2d4\ngo depth 0\n", 1},  // depth 0 would offer no move
        {"position startpos\ngo nodes 3000\n", 0},
        {"position startpos\ngo movetime 200\n", 0},
        {"position startpos moves e2e4\ngo wtime 2000 btime 2000 winc 0 binc 0 movestogo 20\n", 0},
        {"position startpos\ngo btime 500 wtime 500\n", 0},
        {"position startpos moves e2e4\ngo wtime -20 btime -20\n", 0},  // a fallen flag: no time at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult run = RunUci(c.input, 1);
        const std::vector<std::string> answers = Answers(run.out);
        ASSERT_FALSE(answers.empty());
        EXPECT_TRUE(std::regex_match(answers.back(), bestmoveLine)) << run.out;
        const std::vector<std::string> thinking = ThinkingLines(run.out);
        ASSERT_FALSE(thinking.empty()) << run.out;
        if (c.depth > 0) {
            EXPECT_EQ(thinking.back().rfind("info depth " + std::to_string(c.depth) + " ", 0), 0u) << run.out;
        }
        // A move sent with the one to ponder on is the last line's start (a
        // move that proved better in an iteration cut short has no line).
        const std::string line = thinking.back().substr(thinking.back().find(" pv ") + 4);
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (answers.back().find(" ponder ") != std::string::npos) {
            EXPECT_EQ(answers.back(), "bestmove " + first + " ponder " + second) << run.out;
        }
    }
    // A node limit ends the search: the last line counts no more nodes.
    const RunResult limited = RunUci("position startpos\ngo nodes 3000\n", 1);
    const std::string last = ThinkingLines(limited.out).back();
    const size_t nodesAt = last.find(" nodes ") + 7;
    EXPECT_LE(std::stoul(last.substr(nodesAt)), 3000u) << last;
}

// The moves after "position" are played as the client means them: castling
// moves the rook, a promotion gives the piece named (a queen without a
// letter), en passant takes the pawn that passed. A later move that only the
// right position allows proves it; one the wrong position would allow is
// refused, and then there is no position to search.
TEST(UciProtocol, PositionPlaysEveryKindOfMove) {
    const struct {
        const char* position;
        const char* refused;  // the move refused, or nullptr
    } cases[] = {
        {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 f1e1", nullptr},
        {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 h1h2", "h1h2"},
        {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8 f1f7 d8d1", nullptr},
        {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8 d1d7 f8f1", nullptr},
        {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8 a1a7", "a1a7"},
        {"fen 8/4P3/8/8/8/8/k7/4K3 w - - 0 1 moves e7e8n a2b2 e8d6", nullptr},
        {"fen 8/4P3/8/8/8/8/k7/4K3 w - - 0 1 moves e7e8n a2b2 e8a4", "e8a4"},
        {"fen 8/4P3/8/8/8/8/k7/4K3 w - - 0 1 moves e7e8 a2b2 e8a4", nullptr},
        {"fen 8/4P3/8/8/8/8/k7/4K3 w - - 0 1 moves e7e8q a2b2 e8d6", "e8d6"},
        {"fen 4k3/8/8/3pP3/8/8/Q7/4K3 w - d6 0 1 moves e5d6 e8f8 a2e6", nullptr},
        {"fen 4k3/8/8/3pP3/8/8/Q7/4K3 w - - 0 1 moves e5d6", "e5d6"},
        {"startpos moves e2e4 d7d5 e4e5 f7f5 e5f6 g8f6", nullptr},
        {"startpos moves e2e4 e7e5 e4e5", "e4e5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const RunResult run = RunUci(std::string("position ") + c.position + "\ngo depth 1\n", 1);
        const std::vector<std::string> answers = Answers(run.out);
        ASSERT_FALSE(answers.empty());
        if (c.refused == nullptr) {
            EXPECT_TRUE(std::regex_match(answers.back(), bestmoveLine)) << run.out;
            EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(answers.back(), "bestmove 0000") << run.out;
            EXPECT_NE(run.out.find(std::string("\ninfo string ERROR: illegal move in 'position': ") + c.refused + "\n"),
                      std::string::npos)
                << run.out;
        }
    }
}

// No legal move: the score of mate or stalemate and the null move; after
// "go infinite" only once stop has come.
TEST(UciProtocol, NoLegalMoveGivesTheNullMove) {
    const struct {
        const char* position;
        const char* score;
    } cases[] = {
        {"fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},
        {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},
        {"startpos moves f2f3 e7e5 g2g4 d8h4", "info depth 0 score mate 0"},
    };
    for (const auto& c : cases) {
        for (const char* go : {"go depth 3\n", "go infinite\nisready\nstop\n"}) {
            SCOPED_TRACE(std::string(c.position) + ", " + go);
            const RunResult run = RunUci(std::string("position ") + c.position + "\n" + go, 1);
            const std::string expected = std::string(c.score) + "\n" +
                                         (std::string(go).find("isready") != std::string::npos ? "readyok\n" : "") +
                                         "bestmove 0000\n";
            std::string replies;
            for (const std::string& line : Replies(run.out)) replies += line + "\n";
            EXPECT_TRUE(replies.ends_with("uciok\n" + expected)) << run.out;
        }
    }
}

// Mate scores count moves, the sign telling who mates.
TEST(UciProtocol, MateScoresCountMoves) {
    const struct {
        const char* fen;
        const char* score;
        const char* best;
    } cases[] = {
        {"6k1/8/6K1/8/8/8/8/7Q w - - 0 1", "score mate 1 ", "bestmove h1a8"},
        {"7k/8/6KQ/8/8/8/8/8 b - - 0 1", "score mate -1 ", "bestmove h8g8 ponder h6g7"},
        {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", "score mate 2 ", "bestmove f6f7 ponder h8h7"},
        {"7k/8/5K2/7R/8/8/8/8 b - - 0 1", "score mate -2 ", "bestmove h8g8 ponder h5h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const RunResult run = RunUci(std::string("position fen ") + c.fen + "\ngo depth 5\n", 1);
        const std::vector<std::string> thinking = ThinkingLines(run.out);
        ASSERT_FALSE(thinking.empty()) << run.out;
        EXPECT_NE(thinking.back().find(c.score), std::string::npos) << run.out;
        EXPECT_EQ(Answers(run.out).back().rfind(c.best, 0), 0u) << run.out;
    }
}

// An infinite search sends its move only after stop, also when it has
// ended by itself (a mate found at once); isready is answered during it.
TEST(UciProtocol, InfiniteSearchWaitsForStopAndAnswersIsready) {
    for (const char* position : {"startpos", "fen 6k1/8/6K1/8/8/8/8/7Q w - - 0 1"}) {
        SCOPED_TRACE(position);
        EngineProcess engine(uci);
        engine.Write(std::string("uci\nposition ") + position + "\ngo infinite\n");
        ASSERT_TRUE(engine.WaitForOutput("\ninfo depth 1 ")) << engine.Output();
        if (std::string(position) == "startpos") {
            ASSERT_TRUE(engine.WaitForOutput("\ninfo depth 5 ")) << engine.Output();
        }
        engine.Write("isready\n");
        ASSERT_TRUE(engine.WaitForOutput("\nreadyok\n")) << engine.Output();
        engine.Write("isready\n");
        ASSERT_TRUE(WaitForCount(engine, "\nreadyok\n", 2)) << engine.Output();
        EXPECT_EQ(engine.Output().find("bestmove"), std::string::npos) << engine.Output();
        const size_t from = engine.Output().size();
        engine.Write("stop\n");
        ASSERT_TRUE(engine.WaitForOutput("\nbestmove ", 10, from - 1)) << engine.Output();
        engine.Write("isready\n");
        ASSERT_TRUE(WaitForCount(engine, "\nreadyok\n", 3)) << engine.Output();
        const RunResult run = engine.Finish(10);
        EXPECT_EQ(Count(run.out, "\nbestmove "), 1u) << run.out;
        ExpectOnlyUciLines(run.out);
    }
}

// Pondering is an infinite search until ponderhit, after which the clock
// of the go command ends it; stop ends it at once.
TEST(UciProtocol, PonderhitStartsTheClockAndStopEndsThePondering) {
    for (const char* release : {"ponderhit\n", "stop\n"}) {
        SCOPED_TRACE(release);
        EngineProcess engine(uci);
        engine.Write("uci\nsetoption name Ponder value true\nposition startpos moves e2e4 e7e5\n"
                     "go ponder wtime 1000 btime 1000 winc 0 binc 0\n");
        ASSERT_TRUE(engine.WaitForOutput("\ninfo depth 5 ")) << engine.Output();
        engine.Write("isready\n");
        ASSERT_TRUE(engine.WaitForOutput("\nreadyok\n")) << engine.Output();
        EXPECT_EQ(engine.Output().find("bestmove"), std::string::npos) << engine.Output();
        engine.Write(release);
        ASSERT_TRUE(engine.WaitForOutput("\nbestmove ", 10)) << engine.Output();
        engine.Write("quit\n");
        const RunResult run = engine.Finish(10);
        EXPECT_EQ(Count(run.out, "\nbestmove "), 1u) << run.out;
        ExpectOnlyUciLines(run.out);
    }
}

// A client that sends a new position or search without stop ends the
// search under way: its move comes first, then the new one's.
TEST(UciProtocol, ANewCommandEndsTheSearchUnderWay) {
    EngineProcess engine(uci);
    engine.Write("uci\nposition startpos\ngo infinite\n");
    ASSERT_TRUE(engine.WaitForOutput("\ninfo depth 5 ")) << engine.Output();
    engine.Write("position startpos moves e2e4\ngo depth 2\n");
    ASSERT_TRUE(WaitForCount(engine, "\nbestmove ", 2)) << engine.Output();
    engine.Write("quit\n");
    const RunResult run = engine.Finish(10);
    const std::vector<std::string> answers = Answers(run.out);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_TRUE(std::regex_match(answers[answers.size() - 2], std::regex("^bestmove [a-h][12].*"))) << run.out;
    EXPECT_TRUE(std::regex_match(answers.back(), std::regex("^bestmove [a-h][78].*"))) << run.out;
}

// quit ends the program during a search; the end of input ends the search
// with its move, then the program.
TEST(UciProtocol, QuitOrTheEndOfInputDuringASearch) {
    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "end of input");
        EngineProcess engine(uci);
        engine.Write("uci\nposition startpos\ngo infinite\n");
        ASSERT_TRUE(engine.WaitForOutput("\ninfo depth 5 ")) << engine.Output();
        if (quit) engine.Write("quit\n");
        const RunResult run = engine.Finish(10);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 0);
        if (quit) {
            EXPECT_EQ(run.out.find("bestmove"), std::string::npos) << run.out;
            EXPECT_TRUE(run.out.ends_with("\ninfo string velmora terminating!\n")) << run.out;
        } else {
            EXPECT_EQ(Count(run.out, "\nbestmove "), 1u) << run.out;
            EXPECT_TRUE(run.out.ends_with("\ninfo string Allocated path moves: 0\n")) << run.out;
        }
        ExpectOnlyUciLines(run.out);
    }
}

// Bad input is said in an info string, and the engine goes on.
TEST(UciProtocol, BadInputIsSaidAndTheEngineGoesOn) {
    const struct {
        const char* input;
        const char* said;
    } cases[] = {
        {"foo bar\n", "Error (unknown command): foo"},
        {"setoption\n", "ERROR: 'name' expected after 'setoption'"},
        {"setoption name Nope value 1\n", "ERROR: no option 'Nope'"},
        {"setoption name Hash value 0\n", "ERROR: option 'Hash' takes no value '0' (spin default 3 min 1 max 20480)"},
        {"setoption name Hash value lots\n", "ERROR: option 'Hash' takes no value 'lots'"},
        {"setoption name Table Bucket value 3\n", "ERROR: option 'Table Bucket' takes no value '3'"},
        {"setoption name Table Scheme value fast\n", "ERROR: option 'Table Scheme' takes no value 'fast'"},
        {"setoption name Use Table Moves value maybe\n", "ERROR: option 'Use Table Moves' takes no value 'maybe'"},
        {"position\n", "ERROR: 'startpos' or 'fen' and a position expected after 'position'"},
        {"position startpos e2e4\n", "ERROR: 'startpos' or 'fen' and a position expected after 'position'"},
        {"position fen rnbqkbnr/pppppppp w\n", "ERROR: no position in 'rnbqkbnr/pppppppp w'"},
        {"position fen 8/8/8/8/8/8/8/7K w - - 0 1\ngo depth 2\n", "No position to search: the last one was refused"},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e3\n", "ERROR: illegal move in 'position': e1e3"},
        {"position startpos\ngo depth 1 wtime abc\n", "ERROR: a number expected after 'wtime'"},
        {"position startpos\ngo depth 1 sideways\n", "ERROR: 'go' takes no 'sideways'"},
        {"position startpos\ngo depth 1 searchmoves e2e4 d2d4\n", "'searchmoves' is not supported: every move is searched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const size_t moves = Count(c.input, "go ");
        const RunResult run = RunUci(c.input, moves);
        EXPECT_NE(run.out.find(std::string("\ninfo string ") + c.said), std::string::npos) << run.out;
        if (moves > 0) {
            EXPECT_NE(run.out.find("\nbestmove "), std::string::npos) << run.out;
        }
    }
}

// The table's options make the table the command line would: the same
// searches, node for node, after "isready", as with the options at the
// start. Each differs from the default, or the test would prove nothing.
TEST(UciOptions, TableOptionsMakeTheTableTheCommandLineMakes) {
    const std::string searches = "position startpos moves e2e4\ngo depth 6\nposition startpos moves e2e4 e7e5 g1f3\n"
                                 "go depth 6\n";
    const std::string byDefault = SearchedNodes(RunUci(searches, 2).out);
    const struct {
        std::string options;
        std::vector<std::string> args;
    } cases[] = {
        {"Hash value 1", {"-ttBits", "15"}},
        {"Table Scheme value agedDepth\nsetoption name Table Bucket value 4", {"-scheme", "agedDepth", "-bucket", "4"}},
        {"Table Bucket value 8\nsetoption name Table Scheme value shallowest", {"-bucket", "8", "-scheme", "shallowest"}},
        {"Table Levels value 1\nsetoption name Table Scheme value deep", {"-table", "1", "-scheme", "deep"}},
        {"Table Keep Ply value 1", {"-keepPly", "1"}},
        {"Use Table Values value false", {"-ttValue", "0"}},
        {"Use Table Moves value false", {"-ttMove", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<std::string> args = uci;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string byCommandLine = SearchedNodes(RunUci(searches, 2, args).out);
        const RunResult run = RunUci("setoption name " + c.options + "\nisready\n" + searches, 2);
        EXPECT_EQ(SearchedNodes(run.out), byCommandLine);
        EXPECT_NE(byCommandLine, byDefault);
    }
}

// Settings the table cannot take leave it as it was, and so does a size
// when -ttBits was given; the line says why.
TEST(UciOptions, TableSettingsRefusedLeaveTheTable) {
    const std::string searches = "position startpos moves e2e4\ngo depth 4\n";
    const struct {
        std::vector<std::string> args;
        const char* options;
        const char* said;
    } cases[] = {
        {uci, "Table Bucket value 4", "ERROR: a Table Bucket of 4 needs the Table Scheme shallowest, smallest, "
                                      "agedDepth or alwaysDepth; the table stays as it was"},
        {uci, "Table Scheme value smallest", "ERROR: the Table Scheme smallest needs a Table Bucket of 2, 4 or 8; "
                                             "the table stays as it was"},
        {{"-protocol", "uci", "-ttBits", "8", "-scheme", "agedDepth"}, "Table Bucket value 4",
         "ERROR: a table of 2^8 entries is too small for these levels and buckets (an index of at least 7 bits); "
         "the table stays as it was"},
        {{"-protocol", "uci", "-ttBits", "16"}, "Hash value 64", "-ttBits on the command line keeps the table at 2^16 "
                                                                 "entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const RunResult kept = RunUci(searches, 1, c.args);
        const RunResult run = RunUci(std::string("setoption name ") + c.options + "\nisready\n" + searches, 1, c.args);
        EXPECT_NE(run.out.find(std::string("\ninfo string ") + c.said + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\ninfo string Transposition table now: "), std::string::npos) << run.out;
        EXPECT_EQ(SearchedNodes(run.out), SearchedNodes(kept.out));
    }
    // A size that fits is taken, and said.
    const RunResult taken = RunUci("setoption name Hash value 64\nisready\n", 0);
    EXPECT_NE(taken.out.find("\ninfo string Transposition table now: 2097152 entries * 20 --> 41943040 bytes, 2 levels, "
                             "bucket 1, scheme BigAll, keep ply 180\n"),
              std::string::npos)
        << taken.out;
}

}  // namespace
