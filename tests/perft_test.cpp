// Perft: leaf counts of the legal move tree against known totals (checked
// with an independent engine), and the velmora-perft tool's output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "board/fen.h"
#include "board/invariants.h"
#include "board/moves.h"
#include "board/perft.h"
#include "board/position.h"
#include "support/engine_setup.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Debug builds check the whole position after every move; they count the
// same trees one ply shallower where the release depth is large.
constexpr int Shallower = debugChecks ? 1 : 0;

// The engine is initialised once for the suite; each counting test sets its own position.
class Perft : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
};

TEST_F(Perft, InitialPosition) {
    ResetToInitialPosition();
    // Indexed by depth. Depth 0 counts the position itself as one leaf.
    const uint64_t expected[] = {1, 20, 400, 8902, 197281, 4865609};
    for (int depth = 0; depth <= 5 - Shallower; ++depth) {
        // The leading :: is needed: inside the fixture Perft the bare name means the class.
        EXPECT_EQ(::Perft(depth), expected[depth]) << depth;
        // The counter is global, so a list left alive at one depth would show here and at the
        // depths after it.
        EXPECT_EQ(allocatedMoveLists, 0);
    }
    // Making and taking back moves must end where it began, at ply 0 and with a consistent
    // position.
    EXPECT_EQ(ply, 0);
    EXPECT_TRUE(PositionIsConsistent());
}

TEST_F(Perft, KnownPositions) {
    // nodes belongs to depth: the first case expects 4085603 at depth 4, but 97862 at depth 3 in
    // debug builds, so a changed depth needs a new total.
    struct Case {
        const char* what;
        const char* fen;
        int depth;
        uint64_t nodes;
    } cases[] = {
        {"castling, pins, en passant, promotions",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4 - Shallower,
         debugChecks ? 97862u : 4085603u},
        {"rank pins of en passant", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5 - Shallower,
         debugChecks ? 43238u : 674624u},
        {"promotions with capture, both sides", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3,
         9467},
        {"promotion and discovered checks", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
        {"under-promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
        {"castling both ways, both sides", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, 314346},
        {"castling through an attacked square", "4k3/8/8/8/8/3q4/8/R3K2R w KQ - 0 1", 4, 236902},
        {"castling out of check", "4k3/8/8/8/8/5n2/8/R3K2R w KQ - 0 1", 4, 14056},
        {"double check", "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 5, 30316},
        {"en passant opening the king's rank", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", 5, 55203},
        {"en passant beside the king", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", 5, 23591},
        {"en passant by either pawn, pinned pawns", "8/8/3k4/8/1pPp4/8/8/2K2Q2 b - c3 0 1", 5, 238082},
        {"en passant out of a pawn's check", "8/8/8/2Pp4/2K5/8/8/7k w - d6 0 1", 6, 63341},
        {"218 moves at the root", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 3, 19073},
    };
    for (const Case& c : cases) {
        SetUpFen(c.fen);
        EXPECT_EQ(::Perft(c.depth), c.nodes) << c.what;
        EXPECT_EQ(allocatedMoveLists, 0) << c.what;
        EXPECT_TRUE(PositionIsConsistent()) << c.what;
    }
}

TEST_F(Perft, CoordinateText) {
    EXPECT_EQ(CoordinateText(Move{MakeSquare(5, 2), MakeSquare(5, 4), 0, 0, DoubleStep}), "e2e4");
    // 33 is a white queen and 4 a black knight; the letter is lower case for both colours.
    EXPECT_EQ(CoordinateText(Move{MakeSquare(1, 7), MakeSquare(2, 8), 16, 33, Capture | Promotion}), "a7b8q");
    EXPECT_EQ(CoordinateText(Move{MakeSquare(8, 2), MakeSquare(8, 1), 0, 4, Promotion}), "h2h1n");
    EXPECT_EQ(CoordinateText(Move{MakeSquare(5, 8), MakeSquare(3, 8), 0, 0, CastleLong}), "e8c8");
}

#ifdef VELMORA_PERFT_BINARY

struct ToolRun {
    std::string out;
    std::string err;
    // Stays -1 when the pipe could not be opened, a value that no ordinary exit status has.
    int status = -1;
};

// The tool in `dir`, its standard output and standard error kept apart.
ToolRun RunTool(const std::string& args, const std::string& dir) {
    // popen hands over standard output alone, so standard error goes through a file.
    const std::string errFile = dir + "/stderr.txt";
    // args reaches the shell as it is, so a FEN with blanks needs its own quotes. dir stands
    // between single quotes and must not contain one.
    const std::string command = "cd '" + dir + "' && '" VELMORA_PERFT_BINARY "' " + args + " 2>'" + errFile + "'";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    // Waits for the command to end; the error file is complete only after this.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    fs::remove(errFile);
    return run;
}

class PerftTool : public testing::Test {
protected:
    void WriteFile(const std::string& path, const std::string& text) {
        // The folder has to exist first, as opening an ofstream does not create it.
        fs::create_directories(fs::path(dir_ + "/" + path).parent_path());
        std::ofstream(dir_ + "/" + path) << text;
    }
    const TempDir temp_;
    // Members are initialised in the order of their declaration, so temp_ has to stay before dir_.
    const std::string dir_ = temp_.Path();
};

// Only the form is checked, since time and speed differ from run to run.
const std::regex timeLine(R"(Time: [0-9]+\.[0-9]{3} s, [0-9]+ nodes per second\n$)");

TEST_F(PerftTool, DividesTheInitialPositionInGenerationOrder) {
    const ToolRun run = RunTool("3", dir_);
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the start, so the result 0 means that the output
    // begins with this text.
    EXPECT_EQ(run.out.rfind("b1c3: 440\nb1a3: 400\ng1h3: 400\ng1f3: 440\na2a3: 380\n", 0), 0u) << run.out;
    // The newline in front ties the move to the start of a line.
    EXPECT_NE(run.out.find("\ne2e4: 600\n"), std::string::npos);
    EXPECT_NE(run.out.find("\nh2h4: 420\nNodes searched: 8902\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, timeLine)) << run.out;
    EXPECT_FALSE(fs::exists(dir_ + "/random.tab"));  // the tool neither reads nor writes keys
}

TEST_F(PerftTool, FenArgumentAndPromotionLetters) {
    const ToolRun run = RunTool("1 '8/PPPk4/8/8/8/8/4Kppp/8 w - - 0 1'", dir_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("a7a8q: 1\na7a8n: 1\na7a8r: 1\na7a8b: 1\nb7b8q: 1\n", 0), 0u) << run.out;
    // Three pawns with four promotions each give 12, and the king on e2 has 6 moves, as black
    // pawns attack e1 and f1: 18 together.
    EXPECT_NE(run.out.find("Nodes searched: 18\n"), std::string::npos) << run.out;
    // The two move counters at the end of a FEN may be left out.
    const ToolRun fourFields = RunTool("2 '4k3/8/8/8/8/8/8/4K2R w K -'", dir_);
    EXPECT_EQ(fourFields.status, 0);
    EXPECT_NE(fourFields.out.find("Nodes searched: 66\n"), std::string::npos) << fourFields.out;
    const ToolRun zero = RunTool("0", dir_);
    // At depth 0 there is no move to list, so the total comes first.
    EXPECT_EQ(zero.out.rfind("Nodes searched: 1\n", 0), 0u) << zero.out;
}

TEST_F(PerftTool, GameFileIsCountedFromItsLastPosition) {
    WriteFile("games/opening", "1. e2e4 e7e5 2. g1f3\n");
    const ToolRun run = RunTool("2 games/opening", dir_);
    EXPECT_EQ(run.status, 0);
    // White made the last move in the file, so the list of counts starts with a Black move.
    EXPECT_EQ(run.out.rfind("\nGame loaded\nb8c6: ", 0), 0u) << run.out;  // the loader's report, then the counts
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Nodes searched: 779\n"), std::string::npos) << run.out;
}

TEST_F(PerftTool, ErrorsGiveOneLineAndFailure) {
    // A set-up file whose third line has XTM in the place where WTM would give White the move.
    WriteFile("games/broken", "Ke1\nKe8\nXTM\n");
    WriteFile("elsewhere/opening", "1. e2e4\n");
    struct Case {
        const char* args;
        const char* line;
    } cases[] = {
        {"", "ERROR: usage: velmora-perft DEPTH [FEN | GAMEFILE] (see --help)\n"},
        {"x", "ERROR: bad depth 'x' (0 to 20)\n"},
        {"-1", "ERROR: bad depth '-1' (0 to 20)\n"},
        {"21", "ERROR: bad depth '21' (0 to 20)\n"},
        {"2 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq'",
         "ERROR: bad FEN 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq': a FEN has four to six fields, not 3\n"},
        {"2 nosuchfile", "ERROR: 'nosuchfile' is neither a game file nor a FEN\n"},
        {"2 games/broken", "ERROR: game file 'games/broken' not loaded\n"},
        {"2 elsewhere/opening", "ERROR: game file 'elsewhere/opening' must lie in a folder named games\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.args, dir_);
        // The -1 of a failed RunTool would pass this check, but its empty err then fails the
        // search for the message below.
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_EQ(run.out, "") << c.args;  // errors never mix with counts
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.args << ": " << run.err;
    }
}

TEST_F(PerftTool, HelpDescribesBothPositionFormsAndSucceeds) {
    for (const char* word : {"--help", "-help"}) {
        const ToolRun run = RunTool(word, dir_);
        EXPECT_EQ(run.status, 0) << word;
        EXPECT_EQ(run.err, "") << word;
        EXPECT_EQ(run.out.rfind("usage: velmora-perft DEPTH [FEN | GAMEFILE]\n", 0), 0u) << run.out;
        // The help text wraps inside this phrase, so the line break and the indent are part of the
        // match.
        EXPECT_NE(run.out.find("position after its\n            last move is counted"), std::string::npos) << run.out;
    }
}

#endif

}  // namespace
