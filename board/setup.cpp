#include "board/setup.h"

#include <cassert>
#include <cstring>

#include "board/material.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/zobrist.h"

void BoardSetup::Add(Square square, PieceCode code) {
    assert(count < sizeof pieces / sizeof pieces[0] && At(square) == Empty);
    pieces[count++] = PieceEntry{square, code};
}

PieceCode BoardSetup::At(Square square) const {
    for (int i = 0; i < count; ++i)
        if (pieces[i].square == square) return pieces[i].code;
    return Empty;
}

int BoardSetup::Count(PieceCode code) const {
    int n = 0;
    for (int i = 0; i < count; ++i) n += pieces[i].code == code;
    return n;
}

namespace {

void ClearBoard() {
    memset(board, OffBoard, sizeof board);
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) board[MakeSquare(file, rank)] = Empty;
    occupied = 0;
    pieceCount[Black] = pieceCount[White] = 0;
    memset(pieceSets, 0, sizeof pieceSets);
    memset(pieceIndex, 0, sizeof pieceIndex);
    kingSquare[Black] = kingSquare[White] = NoSquare;
    gameRecord.length = 0;
    ply = 0;
    material[Black] = material[White] = 0;
    positionKey[0] = HashKey{};
    lastIrreversiblePly[0] = 0;
    lastToSquare = NoSquare;
}

}  // namespace

void SetUpFrom(const BoardSetup& setup) {
    ClearBoard();
    for (int i = 0; i < setup.count; ++i) PlacePiece(setup.pieces[i].square, setup.pieces[i].code);
    sideToMove = setup.side;
    castlingRights[0] = setup.rights;
    XorCastlingKeys(positionKey[0], setup.rights);
    epSquare[0] = setup.ep;
    if (setup.ep != NoEpSquare) XorKey(positionKey[0], enPassantHashTable[FileOf(setup.ep)]);
    ComputePositionalSums();
}

void ClearPosition() { SetUpFrom(BoardSetup{}); }

namespace {

struct Placement {
    PieceCode kind;
    int files[2];
    int count;
};

// Order of the piece lists, and so of move generation: knights, bishops,
// rooks, queen, king, then the pawns from a to h.
constexpr Placement backRankOrder[] = {
    {Knight, {2, 7}, 2}, {Bishop, {3, 6}, 2}, {Rook, {1, 8}, 2}, {Queen, {4, 0}, 1}, {King, {5, 0}, 1}};

void AddArmy(BoardSetup& setup, int colour, int backRank, int pawnRank) {
    for (const Placement& placement : backRankOrder)
        for (int i = 0; i < placement.count; ++i)
            setup.Add(MakeSquare(placement.files[i], backRank), MakePiece(colour, placement.kind));
    for (int file = 1; file <= 8; ++file) setup.Add(MakeSquare(file, pawnRank), MakePiece(colour, Pawn));
}

}  // namespace

void SetupInitialPosition() {
    BoardSetup setup;
    AddArmy(setup, White, 1, 2);
    AddArmy(setup, Black, 8, 7);
    setup.rights = AllCastlingRights;
    SetUpFrom(setup);
}
