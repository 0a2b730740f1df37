/*
 * Guards the repeatability of the benchmark search and the reading of its positions file. The
 * search tests run SearchBenchPosition on entries from the real file and compare node counts, with
 * the total pinned to a constant, while the parser tests write small files of their own and check
 * the fields or the error text. Engine settings and the board are global, so the search tests
 * initialise the engine first and restore the defaults at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "bench/search_positions.h"
#include "board/moves.h"
#include "search/lines.h"
#include "support/engine_setup.h"
#include "support/temp_dir.h"

namespace {

// The node count of the benchmark's pinned positions with the fixed
// random.tab. It changes only when the search visits other nodes: a new
// figure must be explained (a deliberate change of ordering, pruning or
// evaluation), never just copied.
constexpr uint64_t searchSignature = 483960;

const std::string positionsFile = std::string(VELMORA_SOURCE_DIR) + "/bench/positions.txt";

TEST(SearchSignatureTest, BenchmarkSetVisitsTheKnownNumberOfNodes) {
    InitEngineForTests();
    uint64_t total = 0;
    int pinned = 0;
    for (const BenchPosition& position : ReadBenchPositions(positionsFile)) {
        // Deep entries are skipped and add nothing to the signature.
        if (!position.pinned) continue;
        ++pinned;
        testing::internal::CaptureStdout();
        const BenchResult result = SearchBenchPosition(position);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(result.move.from, NoSquare) << position.fen;
        // Checked after each position, so that a move list or line left allocated is noticed at
        // the search that left it.
        EXPECT_EQ(allocatedMoveLists, 0);
        EXPECT_EQ(searchState.lines.allocated, 0);
        total += result.nodes;
    }
    // Tells a file without pinned entries apart from a search that changed.
    EXPECT_GT(pinned, 0);
    EXPECT_EQ(total, searchSignature);
    settings = Settings{};
    ResetToInitialPosition();
}

// A repeated search from the benchmark's set-up visits the same nodes: the
// benchmark times repetitions and relies on it.
TEST(SearchSignatureTest, RepeatedSearchFromTheSetUpVisitsTheSameNodes) {
    InitEngineForTests();
    const std::vector<BenchPosition> positions = ReadBenchPositions(positionsFile);
    ASSERT_FALSE(positions.empty());
    const BenchPosition& position = positions.front();
    testing::internal::CaptureStdout();
    const uint32_t first = SearchBenchPosition(position).nodes;
    // Nothing is reset between the two calls, so equal counts show that what the first search
    // leaves behind does not alter the second.
    const uint32_t second = SearchBenchPosition(position).nodes;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, second);
    settings = Settings{};
    ResetToInitialPosition();
}

// A positions file in a directory of its own, both gone with the object.
class PositionsFile {
public:
    // The stream is a temporary that closes at the end of the statement, so the text is complete
    // on disk before a test asks for the path.
    explicit PositionsFile(const std::string& text) { std::ofstream(path_) << text; }
    const std::string& Path() const { return path_; }

private:
    // Must stay declared before path_: members are initialised in this order, and path_ is built
    // from the directory's path.
    const TempDir dir_;
    const std::string path_ = dir_.Path() + "/positions.txt";
};

// The comment and the empty line yield no entry, so two remain. Blanks around a field are dropped,
// those inside a phase or FEN are kept, and the bars need none beside them.
TEST(SearchSignatureTest, PositionFileFieldsAreReadWithBlanksTrimmed) {
    const PositionsFile file(
        "# comment\n\n"
        "pinned | 6 | late middlegame | 8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60\n"
        "  deep|12|endgame|8/5pk1/6p1/2p5/2P2P2/3K4/6PP/8 w - - 0 40  \n");
    const std::vector<BenchPosition> positions = ReadBenchPositions(file.Path());
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_TRUE(positions[0].pinned);
    EXPECT_EQ(positions[0].depth, 6);
    EXPECT_EQ(positions[0].phase, "late middlegame");
    EXPECT_EQ(positions[0].fen, "8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60");
    EXPECT_FALSE(positions[1].pinned);
    EXPECT_EQ(positions[1].depth, 12);
    EXPECT_EQ(positions[1].fen, "8/5pk1/6p1/2p5/2P2P2/3K4/6PP/8 w - - 0 40");
}

// Three or five fields fail on their number, whatever they contain. Depths 0 and 31 are refused as
// out of range, and 6x is an error rather than a 6.
TEST(SearchSignatureTest, MalformedPositionLinesAreErrorsWithTheirLineNumber) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"pinned | 6 | opening", "expected kind | depth | phase | FEN"},
        {"pinned | 6 | opening | 8/8/8 w - - 0 1 | extra", "expected kind | depth | phase | FEN"},
        {"fixed | 6 | opening | 8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60", "kind must be pinned or deep"},
        {"pinned | 0 | opening | 8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60", "bad depth"},
        {"pinned | 31 | opening | 8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60", "bad depth"},
        {"pinned | 6x | opening | 8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60", "bad depth"},
        {"pinned |  | opening | 8/8/4k3/3r4/8/3RK3/8/8 w - - 0 60", "bad depth"},
    };
    for (const auto& c : cases) {
        const PositionsFile file(std::string("# first\n") + c.line + "\n");
        try {
            ReadBenchPositions(file.Path());
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), file.Path() + ":2: " + c.message) << c.line;
        }
    }
    // A file that cannot be opened throws as well, instead of passing for an empty list.
    EXPECT_THROW(ReadBenchPositions("/nonexistent/positions.txt"), std::runtime_error);
}

}  // namespace
