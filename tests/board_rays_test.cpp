// Ray and step tables built on the empty board at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#include "board/lineattacks.h"
#include "board/rays.h"
#include "support/engine_setup.h"

namespace {

template <int Slots>
std::vector<Square> RayOf(const Square (&ray)[Slots]) {
    std::vector<Square> squares;
    for (Square s : ray) {
        if (s == NoSquare) break;
        squares.push_back(s);
    }
    return squares;
}

class RayTables : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
};

TEST_F(RayTables, SquareNumbering) {
    EXPECT_EQ(Sq("a1"), 33);
    EXPECT_EQ(Sq("h1"), 40);
    EXPECT_EQ(Sq("a8"), 145);
    EXPECT_EQ(Sq("h8"), 152);
    EXPECT_EQ(FileOf(33), 1);
    EXPECT_EQ(RankOf(33), 1);
}

TEST_F(RayTables, KnightStepsArePackedInOffsetOrder) {
    EXPECT_EQ(RayOf(knightSteps[Sq("a1")]), (std::vector<Square>{Sq("b3"), Sq("c2")}));
    EXPECT_EQ(RayOf(knightSteps[Sq("e4")]), (std::vector<Square>{Sq("f6"), Sq("d6"), Sq("f2"), Sq("d2"), Sq("g5"),
                                                                 Sq("g3"), Sq("c5"), Sq("c3")}));
    EXPECT_EQ(RayOf(knightSteps[0]), std::vector<Square>{});
}

TEST_F(RayTables, RaysRunNearestFirstToTheEdge) {
    EXPECT_EQ(RayOf(diagonalRays[Sq("a1")][0]),
              (std::vector<Square>{Sq("b2"), Sq("c3"), Sq("d4"), Sq("e5"), Sq("f6"), Sq("g7"), Sq("h8")}));
    for (int d = 1; d < 4; ++d) EXPECT_TRUE(RayOf(diagonalRays[Sq("a1")][d]).empty()) << d;
    EXPECT_EQ(RayOf(orthogonalRays[Sq("e4")][3]), (std::vector<Square>{Sq("d4"), Sq("c4"), Sq("b4"), Sq("a4")}));
    EXPECT_EQ(RayOf(orthogonalRays[Sq("e4")][0]), (std::vector<Square>{Sq("e5"), Sq("e6"), Sq("e7"), Sq("e8")}));
    EXPECT_EQ(RayOf(orthogonalRays[Sq("h8")][2]), std::vector<Square>{});
    EXPECT_EQ(RayOf(diagonalRays[Sq("h1")][1]),
              (std::vector<Square>{Sq("g2"), Sq("f3"), Sq("e4"), Sq("d5"), Sq("c6"), Sq("b7"), Sq("a8")}));
}

TEST_F(RayTables, PawnSteps) {
    struct Case {
        int colour;
        const char* from;
        Square single, doubleStep;
    } cases[] = {
        {White, "e2", Sq("e3"), Sq("e4")}, {White, "e3", Sq("e4"), 0}, {Black, "e7", Sq("e6"), Sq("e5")},
        {White, "e8", 0, 0},               {Black, "e1", 0, 0},         {Black, "a2", Sq("a1"), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pawnSteps[c.colour][Sq(c.from)].single, c.single) << c.from;
        EXPECT_EQ(pawnSteps[c.colour][Sq(c.from)].doubleStep, c.doubleStep) << c.from;
    }
}

TEST_F(RayTables, PawnCaptureSquares) {
    EXPECT_EQ(pawnCaptureSquares[White][Sq("a2")][0], Sq("b3"));
    EXPECT_EQ(pawnCaptureSquares[White][Sq("a2")][1], 0);
    EXPECT_EQ(pawnCaptureSquares[Black][Sq("h7")][0], 0);
    EXPECT_EQ(pawnCaptureSquares[Black][Sq("h7")][1], Sq("g6"));
    EXPECT_EQ(pawnCaptureSquares[White][Sq("d8")][0], 0);
    EXPECT_EQ(pawnCaptureSquares[Black][Sq("d1")][1], 0);
}

// The line table names the one direction joining two squares, or none.
TEST_F(RayTables, LineBitsJoinAlignedSquaresOnly) {
    auto bits = [](const char* from, const char* to) { return lineBits[Sq(to) - Sq(from) + LineOffset]; };
    EXPECT_EQ(bits("a1", "h8"), 1 << 0);        // +17
    EXPECT_EQ(bits("h1", "a8"), 1 << 1);        // +15
    EXPECT_EQ(bits("e1", "e8"), 1 << 4);        // +16
    EXPECT_EQ(bits("e4", "a4"), 1 << 7);        // -1
    EXPECT_EQ(bits("h8", "a1"), 1 << 3);        // -17
    EXPECT_EQ(bits("a1", "b3"), 0);             // a knight's step
    EXPECT_EQ(bits("h1", "a2"), 0);             // wraps round on an 8-column board, not here
}

// A line's step index is its line bit's number, a jump's its place in
// knightOffsets: the order in which the mailbox walks meet the squares.
TEST_F(RayTables, StepIndexesNumberLinesAndJumps) {
    auto index = [](const char* from, const char* to) { return stepIndexes[Sq(to) - Sq(from) + LineOffset]; };
    EXPECT_EQ(index("a1", "h8"), 0);  // +17
    EXPECT_EQ(index("c3", "a5"), 1);  // +15
    EXPECT_EQ(index("h8", "a1"), 3);  // -17
    EXPECT_EQ(index("e1", "e8"), 4);  // +16
    EXPECT_EQ(index("e8", "e2"), 5);  // -16
    EXPECT_EQ(index("a4", "h4"), 6);  // +1
    EXPECT_EQ(index("e4", "a4"), 7);  // -1
    for (int jump = 0; jump < 8; ++jump) EXPECT_EQ(stepIndexes[knightOffsets[jump] + LineOffset], jump) << jump;
}

// Occupancy bits count the playing squares in square order, and each ray's
// mask holds its squares and no others, its nearest square at the end of the
// mask that RayRises names.
TEST_F(RayTables, RayMasksHoldTheRaysSquares) {
    EXPECT_EQ(squareBits[Sq("a1")], uint64_t{1});
    EXPECT_EQ(squareBits[Sq("h1")], uint64_t{1} << 7);
    EXPECT_EQ(squareBits[Sq("a2")], uint64_t{1} << 8);
    EXPECT_EQ(squareBits[Sq("h8")], uint64_t{1} << 63);
    EXPECT_EQ(squareBits[Sq("a1") - 1], 0u);  // off the board
    for (int bit = 0; bit < 64; ++bit) EXPECT_EQ(squareBits[SquareOfBit(bit)], uint64_t{1} << bit) << bit;
    for (int rank = 1; rank <= 8; ++rank) {
        for (int file = 1; file <= 8; ++file) {
            const Square from = MakeSquare(file, rank);
            for (int line = 0; line < 8; ++line) {
                const Square* ray = line < 4 ? diagonalRays[from][line] : orthogonalRays[from][line - 4];
                const int slots = line < 4 ? DiagonalSlots : OrthogonalSlots;
                uint64_t squares = 0;
                for (int i = 0; i < slots && ray[i] != NoSquare; ++i) squares |= squareBits[ray[i]];
                EXPECT_EQ(rayMasks[from][line], squares) << from << " line " << line;
                if (squares == 0) continue;
                const int nearest = RayRises(line) ? std::countr_zero(squares) : 63 - std::countl_zero(squares);
                EXPECT_EQ(SquareOfBit(nearest), ray[0]) << from << " line " << line;
            }
        }
    }
}

// The per-square masks against the board's geometry, worked out from files
// and ranks: a knight's jump, a king's step, a pawn's capture and the
// diagonal and orthogonal lines.
TEST_F(RayTables, SquareMasksFollowTheGeometry) {
    for (int from = 0; from < 64; ++from) {
        const Square square = SquareOfBit(from);
        uint64_t knight = 0, king = 0, diagonal = 0, orthogonal = 0, pawn[2] = {0, 0};
        for (int to = 0; to < 64; ++to) {
            const int files = std::abs(to % 8 - from % 8), ranks = std::abs(to / 8 - from / 8);
            const uint64_t bit = uint64_t{1} << to;
            if (files * ranks == 2) knight |= bit;
            if (std::max(files, ranks) == 1) king |= bit;
            if (files == ranks && files != 0) diagonal |= bit;
            if ((files == 0) != (ranks == 0)) orthogonal |= bit;
            // A pawn's squares one rank forward, from every rank but its last
            // (a king's square is looked up there too).
            if (files == 1 && to / 8 == from / 8 + 1) pawn[White] |= bit;
            if (files == 1 && to / 8 == from / 8 - 1) pawn[Black] |= bit;
        }
        EXPECT_EQ(knightMasks[square], knight) << from;
        EXPECT_EQ(kingMasks[square], king) << from;
        EXPECT_EQ(lineSpans[square][DiagonalSpan], diagonal) << from;
        EXPECT_EQ(lineSpans[square][OrthogonalSpan], orthogonal) << from;
        for (int colour : {Black, White}) EXPECT_EQ(pawnCaptureMasks[colour][square], pawn[colour]) << from;
    }
}

// The look-ups against the mailbox rays walked square by square up to their
// first occupied square, on every square, for occupancies that block near and
// far: empty, full, and sparse to dense random sets (a fixed seed).
TEST_F(RayTables, LineAttacksAreTheRaysUpToTheirFirstPiece) {
    std::vector<uint64_t> occupancies = {0, ~uint64_t{0}};
    uint64_t state = 0x9E3779B97F4A7C15;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 300; ++i) occupancies.push_back(next() & next() & (i % 3 == 0 ? next() : ~uint64_t{0}));
    for (uint64_t occupancy : occupancies) {
        for (int bit = 0; bit < 64; ++bit) {
            const Square from = SquareOfBit(bit);
            uint64_t reach[2] = {0, 0};
            for (int line = 0; line < 8; ++line) {
                for (Square to : line < 4 ? RayOf(diagonalRays[from][line]) : RayOf(orthogonalRays[from][line - 4])) {
                    reach[line / 4] |= squareBits[to];
                    if (occupancy & squareBits[to]) break;
                }
            }
            EXPECT_EQ(DiagonalAttacks(from, occupancy), reach[0]) << bit << " " << std::hex << occupancy;
            EXPECT_EQ(OrthogonalAttacks(from, occupancy), reach[1]) << bit << " " << std::hex << occupancy;
        }
    }
}

}  // namespace
