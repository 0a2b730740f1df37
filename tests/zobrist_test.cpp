// Zobrist keys: the 48-bit generator, the drawing order, random.tab and the
// start-up uniqueness check. The fixture random.tab was written from seed
// 20261222 (tests/fixtures/README.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board/zobrist.h"
#include "support/engine_setup.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

// Changing this seed means rewriting the fixture too, because FileLayoutMatchesTheFixture compares
// a file generated from it with random.tab byte for byte.
constexpr uint32_t fixtureSeed = 20261222;
// Each of the 8 files takes 8 * 12 piece keys and one en passant key, 776 in all; movedHash and
// four castling keys bring it to 781.
constexpr int KeysInUse = 781;

// Binary mode keeps the bytes unchanged. A file that can't be opened yields an empty string, so
// the failure shows up in the caller's comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An empty result means that no key was reported. Googletest allows one stdout capture at a time,
// so a caller must end its own before calling this.
std::string CheckOutput() {
    testing::internal::CaptureStdout();
    CheckHashTables();
    return testing::internal::GetCapturedStdout();
}

// Runs in a fresh directory, then returns to the test directory with the
// fixture keys in place again.
class Zobrist : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
    void SetUp() override {
        // The starting directory has to be saved before the move, since TearDown returns to it.
        home_ = fs::current_path();
        fs::current_path(dir_.Path());
    }
    void TearDown() override {
        // dir_ is destroyed only after TearDown, so the process has already left the temporary
        // directory by then.
        fs::current_path(home_);
        // The key tables are global, and several tests clear or overwrite them; without this the
        // damage would carry over into later tests.
        GenerateHashTables(fixtureSeed);
    }
    fs::path home_;
    const TempDir dir_;
};

TEST_F(Zobrist, SeedSetsTheFirstState) {
    SeedRandom(0);
    EXPECT_EQ(randomState.x[0], 0x330E);
    EXPECT_EQ(randomState.x[1], 0);
    EXPECT_EQ(randomState.x[2], 0);
    // The seed's low half goes to x[1] and its high half to x[2], while x[0] starts at the
    // constant 0x330E.
    SeedRandom(0x12345678);
    EXPECT_EQ(randomState.x[1], 0x5678);
    EXPECT_EQ(randomState.x[2], 0x1234);
}

// The generator is the published 48-bit one; the C library's erand48 with the
// same state is the reference.
TEST_F(Zobrist, GeneratorFollowsTheReferenceSequence) {
    for (uint32_t seed : {0u, 1u, fixtureSeed, 0xFFFFFFFFu}) {
        SeedRandom(seed);
        unsigned short reference[3] = {0x330E, static_cast<unsigned short>(seed & 0xFFFF),
                                       static_cast<unsigned short>(seed >> 16)};
        // erand48 advances reference in place, so both generators step together. The doubles must
        // match exactly, and the first mismatch ends the test.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(NextRandom(), erand48(reference)) << seed << " draw " << i;
        EXPECT_EQ(randomState.x[0], reference[0]);
    }
}

TEST_F(Zobrist, KeysAreDrawnSquareBySquareWithTheFileKeysAndTheRestLast) {
    SeedRandom(fixtureSeed);
    std::vector<HashKey> drawn(KeysInUse);
    for (HashKey& key : drawn) {
        // The low word is drawn before the high one; swapping these two lines would change every
        // expected key.
        key.low = NextKeyWord();
        key.high = NextKeyWord();
    }
    GenerateHashTables(fixtureSeed);
    // A file spans 97 keys and a rank 12, with White before Black for each kind. The white queen
    // on e4 is at(5, 4, 8): 4 * 97 + 3 * 12 + 8 = 432.
    auto at = [&](int file, int rank, int table) { return drawn[(file - 1) * 97 + (rank - 1) * 12 + table]; };
    EXPECT_TRUE(SameKey(pawnHashTable[White][MakeSquare(1, 1)], at(1, 1, 0)));
    EXPECT_TRUE(SameKey(pawnHashTable[Black][MakeSquare(1, 1)], at(1, 1, 1)));
    EXPECT_TRUE(SameKey(knightHashTable[White][MakeSquare(1, 1)], at(1, 1, 2)));
    EXPECT_TRUE(SameKey(kingHashTable[Black][MakeSquare(1, 1)], at(1, 1, 11)));
    EXPECT_TRUE(SameKey(pawnHashTable[White][MakeSquare(1, 2)], at(1, 2, 0)));
    EXPECT_TRUE(SameKey(queenHashTable[White][MakeSquare(5, 4)], at(5, 4, 8)));
    // The en passant key closes its file's block of 97, so file a has index 96 and file h has 775.
    EXPECT_TRUE(SameKey(enPassantHashTable[1], drawn[96]));
    EXPECT_TRUE(SameKey(enPassantHashTable[8], drawn[8 * 97 - 1]));
    EXPECT_TRUE(SameKey(movedHash, drawn[776]));
    EXPECT_TRUE(SameKey(castlingHashTable[White][0], drawn[777]));
    EXPECT_TRUE(SameKey(castlingHashTable[White][1], drawn[778]));
    EXPECT_TRUE(SameKey(castlingHashTable[Black][0], drawn[779]));
    EXPECT_TRUE(SameKey(castlingHashTable[Black][1], drawn[780]));
}

TEST_F(Zobrist, GeneratedKeysAreNonZeroOnTheBoardAndZeroElsewhere) {
    GenerateHashTables(fixtureSeed);
    for (auto table : pieceHashTables) {
        for (int colour = 0; colour < 2; ++colour) {
            for (int square = 0; square < SquareCount; ++square) {
                const HashKey key = (*table)[colour][square];
                // The tables also have entries for indexes that are not playing squares. Rank has
                // no upper test here, so this relies on no index below SquareCount lying above
                // rank 8.
                const bool playing = FileOf(square) >= 1 && FileOf(square) <= 8 && RankOf(square) >= 1;
                if (playing) {
                    EXPECT_NE(key.low, 0u) << square;
                    EXPECT_NE(key.high, 0u) << square;
                } else {
                    EXPECT_TRUE(SameKey(key, HashKey{})) << square;
                }
            }
        }
    }
    // En passant keys are indexed by file from 1 to 8, which leaves entry 0 unused and zero.
    EXPECT_TRUE(SameKey(enPassantHashTable[0], HashKey{}));
    for (int file = 1; file <= 8; ++file) EXPECT_NE(enPassantHashTable[file].low, 0u);
    // The many equal zero entries off the board must not count as duplicates.
    EXPECT_EQ(CheckOutput(), "");
}

// White's half of each table comes first in the file, though Black is index 0.
TEST_F(Zobrist, FileLayoutMatchesTheFixture) {
    GenerateHashTables(fixtureSeed);
    ASSERT_TRUE(WriteRandomTab("written.tab"));
    const std::string bytes = ReadFile("written.tab");
    // This has to be an ASSERT, because keyAt copies from fixed offsets without a bounds check.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(randomTabBytes));
    EXPECT_EQ(bytes, ReadFile(FixturePath("random.tab")));
    auto keyAt = [&](size_t offset) {
        HashKey key;
        memcpy(&key, bytes.data() + offset, sizeof key);
        return key;
    };
    const Square a1 = MakeSquare(1, 1);
    EXPECT_TRUE(SameKey(keyAt(a1 * 8), pawnHashTable[White][a1]));
    // One colour's half of a table is 1224 bytes, or 153 keys of 8 bytes. The black king's half is
    // the twelfth and starts at 11 * 1224 = 13464.
    EXPECT_TRUE(SameKey(keyAt(1224 + a1 * 8), pawnHashTable[Black][a1]));
    EXPECT_TRUE(SameKey(keyAt(13464 + a1 * 8), kingHashTable[Black][a1]));
    // The en passant keys follow the 12 halves at 12 * 1224 = 14688. Their nine entries, the
    // unused one included, take 72 bytes, which puts movedHash at 14760.
    EXPECT_TRUE(SameKey(keyAt(14688 + 8), enPassantHashTable[1]));
    EXPECT_TRUE(SameKey(keyAt(14760), movedHash));
    EXPECT_TRUE(SameKey(keyAt(14768), castlingHashTable[White][0]));
    EXPECT_TRUE(SameKey(keyAt(14792), castlingHashTable[Black][1]));
    EXPECT_EQ(static_cast<unsigned char>(bytes[a1 * 8]), pawnHashTable[White][a1].low & 0xFF);  // little-endian
}

TEST_F(Zobrist, FirstStartWritesTheFileAndLaterStartsReadIt) {
    ClearHashTables();
    testing::internal::CaptureStdout();
    InitHashTables();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(fs::file_size(randomTabName), static_cast<uintmax_t>(randomTabBytes));
    const HashKey generated = queenHashTable[Black][MakeSquare(4, 5)];
    const HashKey moved = movedHash;

    // Without this second clearing, keys left in memory from the first start would satisfy the
    // comparisons below even if nothing were read.
    ClearHashTables();
    testing::internal::CaptureStdout();
    InitHashTables();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nReading random values from 'random.tab'\n");
    EXPECT_TRUE(SameKey(queenHashTable[Black][MakeSquare(4, 5)], generated));
    EXPECT_TRUE(SameKey(movedHash, moved));
    EXPECT_EQ(CheckOutput(), "");
}

TEST_F(Zobrist, AnEmptyFileLeavesEveryKeyZeroAndAllAreReported) {
    // The file exists but holds no bytes, so the start takes the reading path instead of
    // generating keys.
    std::ofstream(randomTabName, std::ios::binary).close();
    ClearHashTables();
    testing::internal::CaptureStdout();
    InitHashTables();
    // The text is dropped, but the capture must still be ended before CheckOutput begins another.
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = Lines(CheckOutput());
    // All keys in use are zero and therefore equal, which gives one line per key. The ASSERT also
    // protects the indexing below.
    ASSERT_EQ(lines.size(), static_cast<size_t>(KeysInUse));
    EXPECT_EQ(lines[0], "ERROR: pawnHashTable[ White ][ a1 ] not unique");
    EXPECT_EQ(lines[1], "ERROR: pawnHashTable[ Black ][ a1 ] not unique");
    EXPECT_EQ(lines[11], "ERROR: kingHashTable[ Black ][ a1 ] not unique");
    EXPECT_EQ(lines[12], "ERROR: pawnHashTable[ White ][ a2 ] not unique");
    EXPECT_EQ(lines[96], "ERROR: enPassantHashTable[ A ] not unique");
    EXPECT_EQ(lines[97], "ERROR: pawnHashTable[ White ][ b1 ] not unique");
    EXPECT_EQ(lines[776], "ERROR: movedHash not unique");
    // The check reports castling keys by index first and then by colour, whereas they are drawn
    // with both White keys before the Black ones.
    EXPECT_EQ(lines[777], "ERROR: castlingHashTable[ White ][ 0 ] not unique");
    EXPECT_EQ(lines[778], "ERROR: castlingHashTable[ Black ][ 0 ] not unique");
    EXPECT_EQ(lines[779], "ERROR: castlingHashTable[ White ][ 1 ] not unique");
    EXPECT_EQ(lines[780], "ERROR: castlingHashTable[ Black ][ 1 ] not unique");
}

TEST_F(Zobrist, AShortFileKeepsTheKeysItHolds) {
    const std::string fixture = ReadFile(FixturePath("random.tab"));
    // The temporary stream is closed at the end of this statement, so the data is on file before
    // InitHashTables reads it.
    std::ofstream(randomTabName, std::ios::binary) << fixture.substr(0, 2448);  // both pawn tables
    ClearHashTables();
    testing::internal::CaptureStdout();
    InitHashTables();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(pawnHashTable[Black][MakeSquare(8, 8)].low, 0u);
    EXPECT_TRUE(SameKey(knightHashTable[White][MakeSquare(1, 1)], HashKey{}));
    // The pawn tables supply 2 * 64 = 128 distinct keys; the other 653 stay zero and are each
    // reported.
    EXPECT_EQ(Lines(CheckOutput()).size(), static_cast<size_t>(KeysInUse - 128));
}

TEST_F(Zobrist, TwoEqualKeysGiveExactlyTwoMessages) {
    GenerateHashTables(fixtureSeed);
    // Both holders of the shared key are named, in the order the check visits them: e4 comes
    // before h8 although the h8 key is the one overwritten.
    queenHashTable[White][MakeSquare(8, 8)] = knightHashTable[Black][MakeSquare(5, 4)];
    EXPECT_EQ(CheckOutput(),
              "ERROR: knightHashTable[ Black ][ e4 ] not unique\n"
              "ERROR: queenHashTable[ White ][ h8 ] not unique\n");
    // Generating again removes the first duplicate, which would otherwise add its two messages to
    // the next output.
    GenerateHashTables(fixtureSeed);
    castlingHashTable[Black][1] = enPassantHashTable[3];
    EXPECT_EQ(CheckOutput(),
              "ERROR: enPassantHashTable[ C ] not unique\n"
              "ERROR: castlingHashTable[ Black ][ 1 ] not unique\n");
}

TEST_F(Zobrist, GetHashTableSelectsByKindAndColour) {
    // Both sides are pointers here, so these lines compare addresses: the result must be the table
    // itself, not a copy with equal keys.
    EXPECT_EQ(GetHashTable(MakePiece(White, Pawn)), pawnHashTable[White]);
    EXPECT_EQ(GetHashTable(MakePiece(Black, Knight)), knightHashTable[Black]);
    EXPECT_EQ(GetHashTable(MakePiece(White, Bishop)), bishopHashTable[White]);
    EXPECT_EQ(GetHashTable(MakePiece(Black, Rook)), rookHashTable[Black]);
    EXPECT_EQ(GetHashTable(MakePiece(White, Queen)), queenHashTable[White]);
    EXPECT_EQ(GetHashTable(MakePiece(Black, King)), kingHashTable[Black]);
    testing::internal::CaptureStdout();
    // A colour bit without a piece kind selects no table. The call reports the value and still
    // returns a pointer that can be indexed, with a zero key at a1.
    const HashKey* none = GetHashTable(WhiteBit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: wrong piece 1 in GetHashTable\n");
    EXPECT_TRUE(SameKey(none[MakeSquare(1, 1)], HashKey{}));
}

}  // namespace
