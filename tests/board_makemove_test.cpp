// Making and taking back moves: board, lists, sums, rights, en passant, keys
// and the game record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/invariants.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "support/engine_setup.h"

namespace {

// Everything a take-back must restore, with the lists compared as sets.
struct Snapshot {
    PieceCode board[BoardSize];
    // Sorted by square on capture, because a take-back may leave the list in another order: a
    // captured piece comes back as the last entry, not in its old slot.
    std::vector<std::pair<Square, PieceCode>> pieces[2];
    Square kings[2];
    uint32_t material[2];
    int16_t positional[2];
    uint8_t side;
    uint16_t ply;

    // Copies the global state by value. The :: prefix is needed where a member has the same name
    // as the global, as with board, material and ply.
    static Snapshot Take() {
        Snapshot s;
        memcpy(s.board, ::board, sizeof s.board);
        for (int colour = 0; colour < 2; ++colour) {
            for (int i = 0; i < pieceCount[colour]; ++i)
                s.pieces[colour].emplace_back(pieceList[colour][i].square, pieceList[colour][i].code);
            std::sort(s.pieces[colour].begin(), s.pieces[colour].end());
            s.kings[colour] = kingSquare[colour];
            s.material[colour] = ::material[colour];
            s.positional[colour] = positionalSum[colour];
        }
        s.side = sideToMove;
        s.ply = ::ply;
        return s;
    }
    // Keys, castling rights and en-passant squares are not compared. They are stored per ply, so
    // an equal ply selects the earlier entries again, and PositionIsConsistent checks them where a
    // test calls it.
    bool operator==(const Snapshot& o) const {
        return memcmp(board, o.board, sizeof board) == 0 && pieces[0] == o.pieces[0] && pieces[1] == o.pieces[1] &&
               kings[0] == o.kings[0] && kings[1] == o.kings[1] && material[0] == o.material[0] &&
               material[1] == o.material[1] && positional[0] == o.positional[0] &&
               positional[1] == o.positional[1] && side == o.side && ply == o.ply;
    }
};

// Looks the move up among the legal moves of the current position, so the returned copy carries
// the generator's captured piece and flags. A promotion is found only when its piece is passed.
// Without a match the result is all zero, and from 0 is no playing square, since a1 is 33.
Move Find(const char* from, const char* to, PieceCode promotion = Empty) {
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    Move found{};
    for (int i = 0; i < count; ++i)
        if (list[i].from == Sq(from) && list[i].to == Sq(to) && list[i].promotion == promotion) found = list[i];
    // With no legal moves the generator hands over no list, so there is nothing to free. A list
    // left unfreed would fail the count in TearDown.
    if (count > 0) FreeMoveList(list);
    EXPECT_NE(found.from, 0) << from << to << " is not legal here";
    return found;
}

void Play(const char* from, const char* to, PieceCode promotion = Empty) { MakeMove(Find(from, to, promotion)); }

// The key comes in by value, so the caller's key stays as it was and calls can be nested, one
// feature each. Applying the same feature twice cancels it.
HashKey Xor(HashKey key, const HashKey& feature) {
    XorKey(key, feature);
    return key;
}

class MakeUnmake : public testing::Test {
protected:
    static void SetUpTestSuite() { InitEngineForTests(); }
    void SetUp() override { ResetToInitialPosition(); }
    void TearDown() override { EXPECT_EQ(allocatedMoveLists, 0); }
};

TEST_F(MakeUnmake, DoubleStepSetsEnPassantAndTheNextMoveClearsIt) {
    const HashKey start = positionKey[0];
    Play("e2", "e4");
    EXPECT_EQ(ply, 1);
    // Square 69 is e3, the square the pawn passed over: 33 for a1, plus 2 ranks of 16, plus 4
    // files.
    EXPECT_EQ(epSquare[1], 69);
    EXPECT_EQ(lastIrreversiblePly[1], 1);
    EXPECT_EQ(sideToMove, Black);
    EXPECT_EQ(lastToSquare, Sq("e4"));
    // Four features change: the pawn leaves e2, arrives on e4, the en-passant file is added (e is
    // file 5), and the side to move flips.
    HashKey expected = Xor(Xor(Xor(Xor(start, pawnHashTable[White][Sq("e2")]), pawnHashTable[White][Sq("e4")]),
                               enPassantHashTable[5]),
                           movedHash);
    EXPECT_TRUE(SameKey(positionKey[1], expected));
    EXPECT_STREQ(RecordedMoveText(0), " e2-e4 ");
    EXPECT_EQ(gameRecord.length, 1);

    Play("g8", "f6");
    EXPECT_EQ(epSquare[2], NoEpSquare);
    // A knight move without capture can be reversed, so the value from the pawn move at ply 1
    // carries over.
    EXPECT_EQ(lastIrreversiblePly[2], 1);
    // The en-passant feature goes in a second time and so drops out of the key, as does movedHash,
    // which is present only at odd plies.
    expected = Xor(Xor(Xor(Xor(expected, knightHashTable[Black][Sq("g8")]), knightHashTable[Black][Sq("f6")]),
                       enPassantHashTable[5]),
                   movedHash);
    EXPECT_TRUE(SameKey(positionKey[2], expected));
    EXPECT_TRUE(PositionIsConsistent());
}

TEST_F(MakeUnmake, UnmakeRestoresThePositionAndKeepsTheRecord) {
    const Snapshot before = Snapshot::Take();
    Play("e2", "e4");
    UnmakeMove();
    EXPECT_TRUE(Snapshot::Take() == before);
    EXPECT_EQ(ply, 0);
    EXPECT_EQ(lastToSquare, 0);
    EXPECT_EQ(gameRecord.length, 1);

    // The same move again reuses the entry and the text it already has.
    EXPECT_STREQ(RecordedMoveText(0), " e2-e4 ");
    // The marker shows whether the text is written again: replaying the same move must leave it
    // alone.
    strcpy(gameRecord.texts[0], "marker");
    Play("e2", "e4");
    EXPECT_STREQ(RecordedMoveText(0), "marker");
    Play("e7", "e5");
    Play("g1", "f3");
    EXPECT_EQ(gameRecord.length, 3);
    UnmakeMove();
    UnmakeMove();
    // Two of the three moves are taken back, so the last move is e2-e4 again, while the record
    // still holds all three.
    EXPECT_EQ(lastToSquare, Sq("e4"));
    EXPECT_EQ(gameRecord.length, 3);

    // A different move overwrites the entry and cuts the record back.
    Play("d7", "d5");
    EXPECT_STREQ(RecordedMoveText(1), " d7-d5 ");
    EXPECT_EQ(gameRecord.length, 2);
}

// Four knight moves bring the first position back with the same side to move, rights and
// en-passant state, so the keys must agree although the plies differ. Ply 5 then repeats ply 1 in
// the same way.
TEST_F(MakeUnmake, TranspositionsReachTheSameKey) {
    const HashKey start = positionKey[0];
    Play("g1", "f3");
    Play("g8", "f6");
    Play("f3", "g1");
    Play("f6", "g8");
    EXPECT_TRUE(SameKey(positionKey[4], start));
    EXPECT_EQ(lastIrreversiblePly[4], 0);
    Play("g1", "f3");
    EXPECT_TRUE(SameKey(positionKey[5], positionKey[1]));
    EXPECT_FALSE(SameKey(positionKey[5], positionKey[0]));
}

TEST_F(MakeUnmake, RookMovesAndCapturesOnCornersClearRightsOnce) {
    SetUpFen("r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1");
    HashKey key = positionKey[0];
    Play("a1", "b1");
    EXPECT_EQ(castlingRights[1], WhiteShortRight | BlackShortRight | BlackLongRight);
    // Only White's long right is lost, which is index 1 of castlingHashTable; index 0 is the short
    // right.
    key = Xor(Xor(Xor(Xor(key, rookHashTable[White][Sq("a1")]), rookHashTable[White][Sq("b1")]),
                  castlingHashTable[White][1]),
              movedHash);
    EXPECT_TRUE(SameKey(positionKey[1], key));
    // A king move drops both of Black's rights at once, leaving White's short right alone.
    Play("e8", "f8");
    EXPECT_EQ(castlingRights[2], WhiteShortRight);
    Play("b1", "a1");
    EXPECT_EQ(castlingRights[3], WhiteShortRight);  // moving back does not restore the right
    Play("g2", "h1");                                // a capture on h1 takes the last right
    EXPECT_EQ(castlingRights[4], 0);
    EXPECT_TRUE(PositionIsConsistent());
}

// White has a rook on a1 but no long right. Only the short right's feature may be applied: XORing
// the long one too would put into the key a right that was never there.
TEST_F(MakeUnmake, KingMoveXorsOnlyRightsStillHeld) {
    SetUpFen("4k3/8/8/8/8/8/8/R3K2R w K - 0 1");
    const HashKey key = positionKey[0];
    Play("e1", "d1");
    EXPECT_EQ(castlingRights[1], 0);
    EXPECT_EQ(kingSquare[White], Sq("d1"));
    EXPECT_TRUE(SameKey(positionKey[1], Xor(Xor(Xor(Xor(key, kingHashTable[White][Sq("e1")]),
                                                      kingHashTable[White][Sq("d1")]),
                                                  castlingHashTable[White][0]),
                                              movedHash)));
}

TEST_F(MakeUnmake, CastlingMovesKingAndRook) {
    struct Case {
        const char* fen;
        const char* to;
        const char* rookFrom;
        const char* rookTo;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "g1", "h1", "f1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "c1", "a1", "d1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "g8", "h8", "f8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "c8", "a8", "d8"},
    };
    for (const Case& c : cases) {
        SetUpFen(c.fen);
        // Read before the move, because making it hands the turn to the other side.
        const int us = sideToMove;
        const Snapshot before = Snapshot::Take();
        Play(us == White ? "e1" : "e8", c.to);
        EXPECT_EQ(kingSquare[us], Sq(c.to)) << c.to;
        EXPECT_EQ(board[Sq(c.rookTo)], MakePiece(us, Rook)) << c.to;
        EXPECT_EQ(board[Sq(c.rookFrom)], Empty) << c.to;
        // The mover loses both rights whichever way it castles, and the opponent keeps both.
        EXPECT_EQ(castlingRights[1], us == White ? BlackShortRight | BlackLongRight : WhiteShortRight | WhiteLongRight);
        EXPECT_TRUE(PositionIsConsistent()) << c.to;
        UnmakeMove();
        EXPECT_TRUE(Snapshot::Take() == before) << c.to;
    }
    SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Play("e1", "g1");
    EXPECT_EQ(kingSquare[White], 39);
}

TEST_F(MakeUnmake, PromotionChangesCodeAndMaterialAndUnmakeGivesThePawnBack) {
    SetUpFen("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
    const Snapshot before = Snapshot::Take();
    const uint32_t whiteMaterial = material[White];
    Play("e7", "e8", MakePiece(White, Knight));
    // The list entry is reached through pieceIndex, so this checks that index, list and board
    // agree on the new piece.
    EXPECT_EQ(pieceList[White][pieceIndex[Sq("e8")]].code, 5);
    EXPECT_EQ(board[Sq("e8")], 5);
    // The knight's 300 comes in and the pawn's 100 goes out, a net gain of 200.
    EXPECT_EQ(material[White], whiteMaterial + 300 - 100);
    EXPECT_TRUE(PositionIsConsistent());
    UnmakeMove();
    EXPECT_EQ(board[Sq("e7")], MakePiece(White, Pawn));
    EXPECT_TRUE(Snapshot::Take() == before);
}

TEST_F(MakeUnmake, CapturedPieceReturnsLastInItsList) {
    SetUpFen("4k3/8/2n1b3/3P4/8/8/8/4K3 w - - 0 1");  // Black's list: king, knight, bishop
    ASSERT_EQ(pieceList[Black][1].square, Sq("c6"));
    Play("d5", "c6");
    EXPECT_EQ(pieceCount[Black], 2);
    EXPECT_EQ(pieceList[Black][1].square, Sq("e6"));  // the last entry filled the hole
    EXPECT_EQ(material[Black], 3200u + 300u);
    // The knight was entry 1 and the bishop moved from entry 2 into its place. The take-back
    // appends the knight at entry 2, so the order is now king, bishop, knight, and pieceIndex has
    // to follow.
    UnmakeMove();
    EXPECT_EQ(pieceCount[Black], 3);
    EXPECT_EQ(pieceList[Black][2].square, Sq("c6"));
    EXPECT_EQ(pieceList[Black][2].code, MakePiece(Black, Knight));
    EXPECT_EQ(pieceIndex[Sq("c6")], 2);
    EXPECT_TRUE(PositionIsConsistent());
}

TEST_F(MakeUnmake, EnPassantRemovesThePawnBehindTheTarget) {
    SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const Snapshot before = Snapshot::Take();
    Play("e5", "d6");
    EXPECT_EQ(board[Sq("d5")], Empty);
    EXPECT_EQ(board[Sq("d6")], MakePiece(White, Pawn));
    // Only the king is left: the captured pawn stood on d5, not on the square the capturing pawn
    // moved to.
    EXPECT_EQ(pieceCount[Black], 1);
    EXPECT_EQ(lastIrreversiblePly[1], 1);
    EXPECT_TRUE(PositionIsConsistent());
    UnmakeMove();
    EXPECT_TRUE(Snapshot::Take() == before);
}

// Every move of a busy position is made and taken back with exact keys and
// sums at each step, three plies deep (two in debug builds, which check every
// move themselves as well).
void WalkAndCheck(int depth) {
    ASSERT_TRUE(PositionIsConsistent());
    if (depth == 0) return;
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    // One snapshot serves the whole loop, since each take-back must lead to this same state before
    // the next move is made.
    const Snapshot before = Snapshot::Take();
    for (int i = 0; i < count; ++i) {
        MakeMove(list[i]);
        // The recursion checks the new position before going deeper. Each level keeps its own
        // list, so several are allocated at once until the levels return.
        WalkAndCheck(depth - 1);
        UnmakeMove();
        ASSERT_TRUE(Snapshot::Take() == before);
    }
    if (count > 0) FreeMoveList(list);
}

TEST_F(MakeUnmake, EveryMoveKeepsThePositionConsistent) {
    // Between them the positions offer castling for both sides, promotions with and without
    // capture, and an en-passant capture available at once.
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", "8/8/3k4/8/1pPp4/8/8/2K2Q2 b - c3 0 1"}) {
        SetUpFen(fen);
        WalkAndCheck(debugChecks ? 2 : 3);
    }
}

}  // namespace

namespace {

// The key foreseen for a move is the key make gives, for every kind of move
// that changes no castling right: quiet, double step, the step after one
// (which drops its en-passant key), capture, en passant, promotions.
TEST_F(MakeUnmake, KeyAfterMoveForeseesTheKeyMakeGives) {
    const struct {
        const char* fen;
        const char* from;
        const char* to;
        PieceCode promotion;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K2N w - - 0 1", "h1", "g3", Empty},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "e4", Empty},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "e8", "d7", Empty},
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", Empty},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", Empty},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8", MakePiece(White, Knight)},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", MakePiece(White, Queen)},
    };
    for (const auto& c : cases) {
        SetUpFen(c.fen);
        const Move move = Find(c.from, c.to, c.promotion);
        // Must be computed before MakeMove, while the position is still the one the move starts
        // from.
        const HashKey foreseen = KeyAfterMove(move);
        MakeMove(move);
        // MakeMove has advanced ply, so this reads the new position's key, not the one the move
        // started from.
        EXPECT_TRUE(SameKey(foreseen, positionKey[ply])) << c.fen << " " << c.from << c.to;
        UnmakeMove();
    }
}

}  // namespace
