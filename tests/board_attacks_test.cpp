// Square attacks, checkers and pins of the side to move.
#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rays.h"
#include "board/setup.h"
#include "support/engine_setup.h"

namespace {

class Attacks : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
};

TEST_F(Attacks, InitialPositionHasNoChecksOrPins) {
    ResetToInitialPosition();
    const ChecksAndPins checks = FindChecksAndPins();
    EXPECT_EQ(checks.checkCount, 0);
    EXPECT_EQ(checks.pinned, 0u);
    EXPECT_EQ(checks.king, Sq("e1"));
    for (int i = 0; i < pieceCount[White]; ++i) EXPECT_EQ(PinDirection(checks, pieceList[White][i].square), 0);
}

TEST_F(Attacks, PinsAreTheDirectionFromTheKing) {
    struct Case {
        const char* fen;
        const char* piece;
        int16_t direction;
    } cases[] = {
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", 16},
        {"4k3/8/8/8/b7/8/2B5/3K4 w - - 0 1", "c2", 15},
        {"6k1/8/8/8/8/8/8/r1N1K3 w - - 0 1", "c1", -1},
        {"6k1/8/8/8/8/8/8/q1NNK3 w - - 0 1", "d1", 0},  // two pieces on the line: no pin
        {"6k1/8/8/8/8/8/8/n1N1K3 w - - 0 1", "c1", 0},  // a knight pins nothing
        {"4k3/4p3/8/8/8/8/8/4KQ1r b - - 0 1", "e7", 0}, // the queen is White's
        {"4k3/4p3/8/8/4Q3/8/8/4K3 b - - 0 1", "e7", -16},
    };
    for (const Case& c : cases) {
        SetUpFen(c.fen);
        const ChecksAndPins checks = FindChecksAndPins();
        EXPECT_EQ(checks.checkCount, 0) << c.fen;
        EXPECT_EQ(PinDirection(checks, Sq(c.piece)), c.direction) << c.fen;
        EXPECT_EQ(checks.pinned, c.direction != 0 ? squareBits[Sq(c.piece)] : 0) << c.fen;
    }
}

TEST_F(Attacks, CheckersInScanOrder) {
    ChecksAndPins checks;
    SetUpFen("4k3/8/8/8/7q/8/8/4K3 w - - 0 1");
    checks = FindChecksAndPins();
    ASSERT_EQ(checks.checkCount, 1);
    EXPECT_EQ(checks.checkers[0].square, 88);
    EXPECT_EQ(checks.checkers[0].direction, 17);
    EXPECT_EQ(checks.checkers[1].direction, 0);

    SetUpFen("4r1k1/8/8/8/8/3n4/8/4K3 w - - 0 1");  // rook on the file, knight: the rook first
    checks = FindChecksAndPins();
    ASSERT_EQ(checks.checkCount, 2);
    EXPECT_EQ(checks.checkers[0].square, Sq("e8"));
    EXPECT_EQ(checks.checkers[0].direction, 16);
    EXPECT_EQ(checks.checkers[1].square, Sq("d3"));
    EXPECT_EQ(checks.checkers[1].direction, 0);

    // Two sliders: the file before the diagonal towards a4 (a lower square).
    SetUpFen("4r1k1/8/8/8/1b6/8/8/4K3 w - - 0 1");
    checks = FindChecksAndPins();
    ASSERT_EQ(checks.checkCount, 2);
    EXPECT_EQ(checks.checkers[0].square, Sq("e8"));
    EXPECT_EQ(checks.checkers[0].direction, 16);
    EXPECT_EQ(checks.checkers[1].square, Sq("b4"));
    EXPECT_EQ(checks.checkers[1].direction, 15);

    SetUpFen("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");
    checks = FindChecksAndPins();
    ASSERT_EQ(checks.checkCount, 1);
    EXPECT_EQ(checks.checkers[0].square, Sq("d2"));
    EXPECT_EQ(checks.checkers[0].direction, 0);
}

// The occupancy decides what blocks: less a square, the test looks through it.
TEST_F(Attacks, IsAttackedByEveryKindAndBlockedByTheOccupancy) {
    struct Case {
        const char* fen;
        const char* square;
        int attacker;
        bool attacked;
        const char* vacated = nullptr;  // a square left out of the occupancy
    } cases[] = {
        {"4k3/8/b7/8/8/8/8/4K3 w - - 0 1", "f1", Black, true},
        {"4k3/8/b7/8/8/3P4/8/4K3 w - - 0 1", "f1", Black, false},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "f1", Black, false},  // the defending king blocks
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "d1", Black, true},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "f1", Black, true, "e1"},   // through the king's square
        {"4k3/8/8/8/8/8/8/r3K1N1 w - - 0 1", "h1", Black, false, "e1"},  // the knight still blocks
        {"4k3/8/8/8/8/6p1/8/4K3 w - - 0 1", "f2", Black, true, "g3"},     // a vacated attacker still attacks
        {"4k3/8/8/8/8/6n1/8/4K3 w - - 0 1", "f1", Black, true},
        {"4k3/8/8/8/8/8/6p1/4K3 w - - 0 1", "f1", Black, true},
        {"4k3/8/8/8/8/8/6p1/4K3 w - - 0 1", "g1", Black, false},  // pawns attack diagonally only
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d2", White, true},     // by the king
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d3", White, false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "f3", White, true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e3", White, false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "d1", Black, false},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a8", White, true},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "h8", White, true},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a8", White, false},
    };
    for (const Case& c : cases) {
        SetUpFen(c.fen);
        const uint64_t occupancy = c.vacated != nullptr ? occupied & ~squareBits[Sq(c.vacated)] : occupied;
        EXPECT_EQ(IsAttacked(Sq(c.square), c.attacker, occupancy), c.attacked) << c.fen << " " << c.square;
    }
}

// The shifted form must find exactly the squares of the capture table, on
// the edge files too, where a shift alone would wrap to the other side.
TEST_F(Attacks, PawnsAttackingMatchesTheCaptureSquares) {
    int wrongs = 0;
    for (int colour : {Black, White})
        for (int pawnBit = 8; pawnBit < 56; ++pawnBit)
            for (int targetBit = 0; targetBit < 64; ++targetBit) {
                const Square pawn = SquareOfBit(pawnBit), target = SquareOfBit(targetBit);
                const bool listed = pawnCaptureSquares[colour][pawn][0] == target ||
                                    pawnCaptureSquares[colour][pawn][1] == target;
                const bool found = PawnsAttacking(squareBits[pawn], squareBits[target], colour) != 0;
                if (found != listed && wrongs++ < 3) ADD_FAILURE() << colour << " " << pawnBit << " -> " << targetBit;
            }
    EXPECT_EQ(wrongs, 0);
}

TEST_F(Attacks, FirstOccupied) {
    SetUpFen("4k3/8/8/8/8/8/8/R3K2r w - - 0 1");
    const Square e1 = Sq("e1");
    struct Case {
        const char* what;
        int line;
        Square found;
    } cases[] = {
        {"rook towards h1", 6, Sq("h1")},    // rises: the lowest bit
        {"rook towards a1", 7, Sq("a1")},    // falls: the highest bit
        {"ray off the board", 5, NoSquare},  // e1 towards rank 0
        {"empty ray", 0, NoSquare},          // e1-h4
    };
    for (const Case& c : cases) EXPECT_EQ(FirstOccupied(e1, c.line, occupied), c.found) << c.what;
}

// Set-up refuses a third checker, but the generator must still stop cleanly
// when one arrives by other means.
TEST_F(Attacks, ThirdCheckerIsCountedAndEndsTheGenerator) {
    SetUpFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    testing::internal::CaptureStdout();
    PlacePiece(Sq("e8") - 16, MakePiece(Black, Rook));
    PlacePiece(Sq("d3"), MakePiece(Black, Knight));
    PlacePiece(Sq("f2"), MakePiece(Black, Pawn));
    testing::internal::GetCapturedStdout();
    const ChecksAndPins checks = FindChecksAndPins();
    EXPECT_EQ(checks.checkCount, 3);
    EXPECT_EQ(checks.checkers[0].square, Sq("e7"));
    EXPECT_EQ(checks.checkers[1].square, Sq("d3"));
    EXPECT_EXIT(
        {
            uint8_t count = 0;
            Move* list = nullptr;
            GenerateMoves(count, list);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
