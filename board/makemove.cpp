#include "board/makemove.h"

#include <array>
#include <cassert>
#include <initializer_list>

#include "board/invariants.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/rays.h"
#include "board/zobrist.h"

namespace {

constexpr Square A1 = MakeSquare(1, 1), D1 = MakeSquare(4, 1), F1 = MakeSquare(6, 1), H1 = MakeSquare(8, 1);
constexpr Square A8 = MakeSquare(1, 8), D8 = MakeSquare(4, 8), F8 = MakeSquare(6, 8), H8 = MakeSquare(8, 8);

// The castling right that a move from or to each square takes away: the
// rook's corners; every other square none.
constexpr auto cornerRights = [] {
    std::array<uint8_t, SquareCount> rights{};
    rights[H1] = CastlingRight(White, true);
    rights[A1] = CastlingRight(White, false);
    rights[H8] = CastlingRight(Black, true);
    rights[A8] = CastlingRight(Black, false);
    return rights;
}();

// The castling rights that a move of each piece code takes away: a king's
// move both of its side's, any other none. A table, so that the king test
// costs no branch.
constexpr auto kingRights = [] {
    std::array<uint8_t, PieceCodes> rights{};
    for (int colour : {White, Black})
        rights[MakePiece(colour, King)] = CastlingRight(colour, true) | CastlingRight(colour, false);
    return rights;
}();

// The codes made and taken back here are the board's and the generator's,
// which the position check vouches for: their tables are read without the
// null test of GetEvalTable and GetHashTable, two instructions a look-up.
inline const int16_t* ValuesOf(PieceCode code) {
    assert(evalTableOfCode[code] != nullptr);
    return evalTableOfCode[code];
}
inline const HashKey* KeysOf(PieceCode code) {
    assert(hashTableOfCode[code] != nullptr);
    return hashTableOfCode[code];
}

inline void AddToSum(int colour, int delta) {
    mutablePosition.positionalSum[colour] = static_cast<int16_t>(positionalSum[colour] + delta);
}

inline void CastlingRookSquares(const Move& move, int colour, Square& corner, Square& inner) {
    if (move.flags & CastleShort) {
        corner = colour == White ? H1 : H8;
        inner = colour == White ? F1 : F8;
    } else {
        corner = colour == White ? A1 : A8;
        inner = colour == White ? D1 : D8;
    }
}

// Make and unmake for one side, Us, fixed at compile time: every table
// indexed by colour is then read at a fixed address.
template <int Us>
void MakeMoveFor(const Move& move) {
    Position& p = mutablePosition;
    constexpr int us = Us;
    constexpr int them = 1 - Us;
    const uint16_t before = ply;
    const uint16_t after = static_cast<uint16_t>(before + 1);

    // Destination and game record; an unchanged entry keeps its text.
    p.lastToSquareBefore[before] = lastToSquare;
    p.lastToSquare = move.to;
    if (gameRecord.length <= before || !SameMove(gameRecord.moves[before], move)) {
        p.gameRecord.contexts[before] = TextContextOf(move);
        p.gameRecord.textWritten[before] = false;
        p.gameRecord.moves[before] = move;
        p.gameRecord.length = after;
    }

    // The new ply starts as a copy of the old one; the key is built in a
    // local and stored once, as every board store may alias it.
    p.castlingRights[after] = castlingRights[before];
    HashKey key = positionKey[before];
    p.ply = after;
    const PieceCode piece = board[move.from];
    // Both values are loaded first, so that the choice is a conditional move:
    // pawn moves and captures are too irregular to predict.
    const uint16_t lastBefore = lastIrreversiblePly[before];
    p.lastIrreversiblePly[after] = ((piece & Pawn) | move.captured) != 0 ? after : lastBefore;
    uint8_t& rights = p.castlingRights[after];

    // The moving piece's table value and key.
    const int16_t* values = ValuesOf(piece);
    AddToSum(us, values[move.to] - values[move.from]);
    const HashKey* keys = KeysOf(piece);
    XorKey(key, keys[move.from]);
    XorKey(key, keys[move.to]);

    // Rights lost by a corner square touched or by the king moving; a right
    // leaves the key only when it goes from set to clear. The king's square is
    // chosen, not branched on: king moves come irregularly.
    const Square kingBefore = kingSquare[us];
    p.kingSquare[us] = (piece & King) ? move.to : kingBefore;
    const uint8_t lost = rights & (cornerRights[move.from] | cornerRights[move.to] | kingRights[piece]);
    if (lost != 0) {
        rights = static_cast<uint8_t>(rights & ~lost);
        XorCastlingKeys(key, lost);
    }

    // The captured piece leaves the board, its list, the sums and the key.
    if (move.flags & Capture) {
        const Square victimSquare = (move.flags & EnPassant) ? pawnSteps[them][move.to].single : move.to;
        const PieceCode victim = board[victimSquare];
        p.material[them] -= materialTable[victim];
        RemovePiece(them, victimSquare, victim);
        AddToSum(them, -ValuesOf(victim)[victimSquare]);
        XorKey(key, KeysOf(victim)[victimSquare]);
    }

    // The castling rook.
    if (move.flags & (CastleShort | CastleLong)) {
        Square corner, inner;
        CastlingRookSquares(move, us, corner, inner);
        MovePiece(us, corner, inner);
        AddToSum(us, rookEvalTable[us][inner] - rookEvalTable[us][corner]);
        XorKey(key, rookHashTable[us][corner]);
        XorKey(key, rookHashTable[us][inner]);
    }

    // Promotion: the pawn, already moved in value and key, becomes the piece.
    if (move.flags & Promotion) {
        p.material[us] += materialTable[move.promotion] - materialTable[piece];
        ChangePiece(us, move.from, piece, move.promotion);
        AddToSum(us, ValuesOf(move.promotion)[move.to] - pawnEvalTable[us][move.to]);
        XorKey(key, KeysOf(move.promotion)[move.to]);
        XorKey(key, pawnHashTable[us][move.to]);
    }

    // The piece itself.
    MovePiece(us, move.from, move.to);

    // En-passant square and key, side to move.
    if (move.flags & DoubleStep) {
        p.epSquare[after] = pawnSteps[us][move.from].single;
        XorKey(key, enPassantHashTable[FileOf(move.from)]);
    } else {
        p.epSquare[after] = NoEpSquare;
    }
    if (epSquare[before] != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(epSquare[before])]);
    XorKey(key, movedHash);
    p.positionKey[after] = key;
    p.sideToMove = static_cast<uint8_t>(them);
}

// Only the pieces need undoing: the per-ply entries of the earlier ply still
// describe the position before the move.
template <int Us>
void UnmakeMoveFor() {
    Position& p = mutablePosition;
    const uint16_t undone = static_cast<uint16_t>(ply - 1);
    const Move move = gameRecord.moves[undone];
    constexpr int them = 1 - Us;
    constexpr int us = Us;

    // Ply, last destination, the piece back on its square.
    p.ply = undone;
    p.lastToSquare = p.lastToSquareBefore[undone];
    PieceCode piece = MovePiece(us, move.to, move.from);
    p.sideToMove = static_cast<uint8_t>(us);
    const Square kingBefore = kingSquare[us];
    p.kingSquare[us] = (piece & King) ? move.from : kingBefore;

    // A promoted piece turns back into the pawn.
    if (move.flags & Promotion) {
        const PieceCode pawn = MakePiece(us, Pawn);
        p.material[us] += materialTable[pawn] - materialTable[move.promotion];
        piece = pawn;
        ChangePiece(us, move.from, move.promotion, pawn);
        AddToSum(us, pawnEvalTable[us][move.to] - ValuesOf(move.promotion)[move.to]);
    }

    // The castling rook.
    if (move.flags & (CastleShort | CastleLong)) {
        Square corner, inner;
        CastlingRookSquares(move, us, corner, inner);
        MovePiece(us, inner, corner);
        AddToSum(us, rookEvalTable[us][corner] - rookEvalTable[us][inner]);
    }

    // The captured piece returns, at the end of its side's list.
    if (move.flags & Capture) {
        const Square victimSquare = (move.flags & EnPassant) ? pawnSteps[them][move.to].single : move.to;
        p.material[them] += materialTable[move.captured];
        PutPiece(them, victimSquare, move.captured);
        AddToSum(them, ValuesOf(move.captured)[victimSquare]);
    }

    // The moving piece's table value.
    const int16_t* values = ValuesOf(piece);
    AddToSum(us, values[move.from] - values[move.to]);
}

}  // namespace

void MakeMove(const Move& move) {
    // A move of the other side, or from an empty square, would corrupt the lists.
    assert(board[move.from] != Empty && ColourOf(board[move.from]) == sideToMove);
    assert(ply + 1 < MaxPlies);
    if (sideToMove == White)
        MakeMoveFor<White>(move);
    else
        MakeMoveFor<Black>(move);
    DebugCheckPosition();
}

void UnmakeMove() {
    assert(ply > 0);
    if (sideToMove == White)  // the side that moved
        UnmakeMoveFor<Black>();
    else
        UnmakeMoveFor<White>();
    DebugCheckPosition();
}

HashKey KeyAfterMove(const Move& move) {
    const PieceCode piece = board[move.from];
    const HashKey* keys = KeysOf(piece);
    HashKey key = positionKey[ply];
    XorKey(key, keys[move.from]);
    XorKey(key, (move.flags & Promotion) ? KeysOf(move.promotion)[move.to] : keys[move.to]);
    if (move.flags & Capture) {
        const Square victimSquare = (move.flags & EnPassant) ? pawnSteps[1 - sideToMove][move.to].single : move.to;
        XorKey(key, KeysOf(board[victimSquare])[victimSquare]);
    }
    if (move.flags & DoubleStep) XorKey(key, enPassantHashTable[FileOf(move.from)]);
    if (epSquare[ply] != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(epSquare[ply])]);
    XorKey(key, movedHash);
    return key;
}
