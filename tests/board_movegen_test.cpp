// Legal move generation: the fixed order of the list, the special moves and
// the hand-over of the list with its counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/perft.h"
#include "board/position.h"
#include "support/engine_setup.h"

namespace {

std::string Texts(const std::vector<Move>& moves) {
    std::string text;
    for (const Move& move : moves) {
        if (!text.empty()) text += ' ';
        text += CoordinateText(move);
    }
    return text;
}

std::string GeneratedFrom(const std::string& fen) {
    SetUpFen(fen);
    return Texts(GeneratedMoves());
}

bool Contains(const std::vector<Move>& moves, const Move& wanted) {
    for (const Move& move : moves)
        if (SameMove(move, wanted)) return true;
    return false;
}

class MoveGeneration : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
    void TearDown() override { EXPECT_EQ(allocatedMoveLists, 0); }
};

TEST_F(MoveGeneration, InitialPositionOrderAndCounters) {
    ResetToInitialPosition();
    const uint32_t calls = generatorCalls;
    const uint32_t generated = movesGenerated;
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    ASSERT_EQ(count, 20);
    EXPECT_EQ(allocatedMoveLists, 1);
    EXPECT_EQ(generatorCalls, calls + 1);
    EXPECT_EQ(movesGenerated, generated + 20);
    EXPECT_EQ(Texts(std::vector<Move>(list, list + count)),
              "b1c3 b1a3 g1h3 g1f3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4");
    EXPECT_TRUE(SameMove(list[5], Move{Sq("a2"), Sq("a4"), 0, 0, DoubleStep}));
    EXPECT_TRUE(SameMove(list[4], Move{Sq("a2"), Sq("a3"), 0, 0, 0}));
    FreeMoveList(list);
}

TEST_F(MoveGeneration, NoLegalMoveMeansNoListAndAnUntouchedPointer) {
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        SetUpFen(fen);
        const uint32_t calls = generatorCalls;
        uint8_t count = 99;
        Move sentinel{};
        Move* list = &sentinel;
        GenerateMoves(count, list);
        EXPECT_EQ(count, 0) << fen;
        EXPECT_EQ(list, &sentinel) << fen;
        EXPECT_EQ(allocatedMoveLists, 0) << fen;
        EXPECT_EQ(generatorCalls, calls + 1) << fen;
    }
}

// Perft reads the moves from its own buffer: the same moves in the same
// order as the list, with no list allocated and nothing counted.
TEST_F(MoveGeneration, CallersBufferHoldsTheListsMoves) {
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
                            "k6B/8/5b2/3N2P1/2N1P3/8/2PP4/K4R2 w - - 0 1", "4r1k1/8/8/7Q/8/5n2/8/4K3 w - - 0 1",
                            "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"}) {
        SetUpFen(fen);
        const std::vector<Move> listed = GeneratedMoves();
        const uint32_t calls = generatorCalls;
        const uint32_t generated = movesGenerated;
        Move buffer[MoveBufferSize];
        const uint8_t count = GenerateMovesInto(buffer);
        EXPECT_EQ(Texts(std::vector<Move>(buffer, buffer + count)), Texts(listed)) << fen;
        for (int i = 0; i < count && i < static_cast<int>(listed.size()); ++i)
            EXPECT_TRUE(SameMove(buffer[i], listed[i])) << fen << ' ' << i;
        EXPECT_EQ(allocatedMoveLists, 0) << fen;
        EXPECT_EQ(generatorCalls, calls) << fen;
        EXPECT_EQ(movesGenerated, generated) << fen;
    }
}

// Legal positions with more than 200 moves exist; the buffer must hold them.
TEST_F(MoveGeneration, MaximalPositionWith218Moves) {
    SetUpFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(GeneratedMoves().size(), 218u);
}

TEST_F(MoveGeneration, PromotionsComeAsQueenKnightRookBishop) {
    SetUpFen("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const std::vector<Move> moves = GeneratedMoves();
    ASSERT_GE(moves.size(), 8u);
    EXPECT_EQ(Texts(std::vector<Move>(moves.begin(), moves.begin() + 8)),
              "e7e8q e7e8n e7e8r e7e8b e7d8q e7d8n e7d8r e7d8b");
    EXPECT_TRUE(SameMove(moves[0], Move{133, 149, 0, 33, Promotion}));
    EXPECT_TRUE(SameMove(moves[5], Move{133, 148, 16, 37 - 32, Capture | Promotion}));
    EXPECT_EQ(GeneratedFrom("8/8/8/8/8/8/1p6/R3K2k b - - 0 1").substr(0, 47),
              "b2b1q b2b1n b2b1r b2b1b b2a1q b2a1n b2a1r b2a1b");
}

// Taking en passant lifts two pawns off the king's rank: a rook behind them
// would then give check.
TEST_F(MoveGeneration, EnPassantRankTest) {
    const Move capture{Sq("b5"), Sq("c6"), MakePiece(Black, Pawn), 0, EnPassant | Capture};
    for (const char* fen : {"8/2p5/8/KP5r/8/8/8/7k b - - 0 1", "8/2p5/7r/KP6/8/8/8/7k b - - 0 1"}) {
        SetUpFen(fen);
        MakeMove(Move{Sq("c7"), Sq("c5"), 0, 0, DoubleStep});
        const bool rookOnRank = std::string(fen).find("KP5r") != std::string::npos;
        EXPECT_EQ(Contains(GeneratedMoves(), capture), !rookOnRank) << fen;
    }
    SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_TRUE(Contains(GeneratedMoves(), Move{101, 116, 2, 0, 24}));
}

TEST_F(MoveGeneration, PinnedPiecesStayOnTheirLine) {
    struct Case {
        const char* fen;
        const char* piece;
        const char* moves;  // the moves of that piece, in order
    } cases[] = {
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", ""},
        {"4k3/8/8/8/b7/8/2B5/3K4 w - - 0 1", "c2", "c2b3 c2a4"},
        {"4k3/8/8/8/b7/8/2R5/3K4 w - - 0 1", "c2", ""},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2", "e2e3 e2e4 e2e5 e2e6 e2e7"},
        {"4k3/4r3/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "e2e3 e2e4"},
        {"4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2", "d2c3"},
        {"4k3/8/8/8/7b/8/5P2/4K3 w - - 0 1", "f2", ""},
        {"4k3/8/8/8/8/6b1/5P2/4K3 w - - 0 1", "f2", "f2g3"},
    };
    for (const Case& c : cases) {
        SetUpFen(c.fen);
        std::vector<Move> own;
        for (const Move& move : GeneratedMoves())
            if (move.from == Sq(c.piece)) own.push_back(move);
        EXPECT_EQ(Texts(own), c.moves) << c.fen;
    }
}

TEST_F(MoveGeneration, CastlingConditions) {
    struct Case {
        const char* fen;
        bool shortCastle, longCastle;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // f1 attacked
        {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},  // g1 attacked
        {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", false, true},   // f1 occupied
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", false, true},   // g1 occupied
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // d1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // c1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},   // b1 attacked does not matter
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},   // b1 occupied
        {"4k3/8/8/8/8/8/8/R2QK2R w KQ - 0 1", true, false},   // d1 occupied
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false}, // in check
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", false, true},   // f8 attacked
        {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", true, true},   // b8 attacked does not matter
    };
    for (const Case& c : cases) {
        SetUpFen(c.fen);
        const int colour = sideToMove;
        const Square e = colour == White ? Sq("e1") : Sq("e8");
        const std::vector<Move> moves = GeneratedMoves();
        EXPECT_EQ(Contains(moves, Move{e, static_cast<Square>(e + 2), 0, 0, CastleShort}), c.shortCastle) << c.fen;
        EXPECT_EQ(Contains(moves, Move{e, static_cast<Square>(e - 2), 0, 0, CastleLong}), c.longCastle) << c.fen;
    }
    // Castling follows the king's steps.
    SetUpFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    std::vector<Move> kingMoves;
    for (const Move& move : GeneratedMoves())
        if (move.from == Sq("e1")) kingMoves.push_back(move);
    EXPECT_EQ(Texts(kingMoves), "e1e2 e1f1 e1d1 e1f2 e1d2 e1g1 e1c1");
}

TEST_F(MoveGeneration, EvasionOrder) {
    struct Case {
        const char* fen;
        const char* moves;
    } cases[] = {
        // The king alone never steps along the checking line.
        {"4r1k1/8/8/8/8/8/4K3/8 w - - 0 1", "e2f2 e2d2 e2f3 e2d3 e2f1 e2d1"},
        {"4r1k1/8/8/1B6/7R/8/4K3/8 w - - 0 1", "b5e8 h4e4 e2f2 e2d2 e2f3 e2d3 e2f1 e2d1"},
        // Captures by pawn, knight, diagonal, orthogonal; blocks from the king
        // outwards, each by pawn, knight, diagonal, orthogonal; the king last.
        {"k6B/8/5b2/3N2P1/2N1P3/8/2PP4/K4R2 w - - 0 1",
         "g5f6 d5f6 h8f6 f1f6 c4b2 c2c3 d5c3 d2d4 e4e5 c4e5 a1a2 a1b1"},
        // The checking pawn taken en passant.
        {"8/8/8/2Pp4/2K5/8/8/7k w - d6 0 1", "c5d6 c4c3 c4d4 c4b4 c4d5 c4b5 c4d3 c4b3"},
        // A checker on the last rank taken with promotion.
        {"2r1k3/1P6/8/8/8/8/8/2K5 w - - 0 1", "b7c8q b7c8n b7c8r b7c8b c1d1 c1b1 c1d2 c1b2"},
        // Double check: the king only, though the queen could take the knight.
        {"4r1k1/8/8/7Q/8/5n2/8/4K3 w - - 0 1", "e1f1 e1d1 e1f2"},
    };
    for (const Case& c : cases) EXPECT_EQ(GeneratedFrom(c.fen), c.moves) << c.fen;
}

// The pieces the quiescence search calls directly give the same moves as the
// full generator.
TEST_F(MoveGeneration, EvasionPiecesMatchTheGenerator) {
    SetUpFen("k6B/8/5b2/3N2P1/2N1P3/8/2PP4/K4R2 w - - 0 1");
    const std::vector<Move> all = GeneratedMoves();
    Move buffer[MoveBufferSize];
    uint8_t count = 0;
    GenerateEvasions(FindChecksAndPins(), buffer, count);
    EXPECT_EQ(Texts(std::vector<Move>(buffer, buffer + count)), Texts(all));
}

TEST_F(MoveGeneration, PawnCapturesLeaveOutQuietPushes) {
    SetUpFen("3r3k/2P1P3/8/8/8/1p6/P7/4K3 w - - 0 1");
    const ChecksAndPins checks = FindChecksAndPins();
    Move buffer[MoveBufferSize];
    uint8_t count = 0;
    GeneratePawnCaptures(checks, Sq("e7"), White, epSquare[ply], buffer, count);
    GeneratePawnCaptures(checks, Sq("a2"), White, epSquare[ply], buffer, count);
    EXPECT_EQ(Texts(std::vector<Move>(buffer, buffer + count)),
              "e7e8q e7e8n e7e8r e7e8b e7d8q e7d8n e7d8r e7d8b a2b3");
}

// Out of check the capture generator lists exactly the legal captures and
// promotions, in the full generator's order: the same pieces in list order,
// pins kept, a king that takes only what is undefended, en passant.
TEST_F(MoveGeneration, CapturesAreTheLegalCapturesAndPromotionsInOrder) {
    const char* fens[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "4k3/8/8/b7/8/8/3n1n2/4K3 w - - 0 1",          // d2 defended, f2 not
        "4k3/4r3/8/8/3p4/8/4N3/4K3 w - - 0 1",          // the pinned knight takes nothing
        "4k3/8/8/8/1q6/8/3B4/4K3 w - - 0 1",            // the pinned bishop takes its pinner
        "4r1k1/8/8/8/8/8/1n2R3/4K3 w - - 0 1",          // the pinned rook takes only along its line
        "3r3k/2P1P3/8/8/8/1p6/P7/4K3 w - - 0 1",        // promotions, pushed and taking
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",            // en passant
        "r3k2r/1P4P1/8/8/3Pp3/8/pq4p1/R3K2R b KQkq d3 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",                // nothing to take
    };
    for (const char* fen : fens) {
        SetUpFen(fen);
        std::vector<Move> expected;
        for (const Move& move : GeneratedMoves())
            if (move.flags & (Capture | Promotion)) expected.push_back(move);
        const ChecksAndPins checks = FindChecksAndPins();
        ASSERT_EQ(checks.checkCount, 0) << fen;
        Move buffer[MoveBufferSize];
        uint8_t count = 0;
        GenerateCaptures(checks, buffer, count);
        EXPECT_EQ(Texts(std::vector<Move>(buffer, buffer + count)), Texts(expected)) << fen;
        for (int i = 0; i < count && i < static_cast<int>(expected.size()); ++i)
            EXPECT_TRUE(SameMove(buffer[i], expected[static_cast<size_t>(i)])) << fen << " " << i;
    }
}

}  // namespace
