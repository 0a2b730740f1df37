/*
 * Turns a BoardSetup into the live global position. SetUpFrom wipes mutablePosition, places the
 * listed pieces one by one, then stores side, rights and en-passant square and mixes the last two
 * into the key. PlacePiece adds to running sums and to the key, so the wipe has to come first. The
 * empty board and the initial position take this same path.
 */
#include "board/setup.h"

#include <cassert>
#include <cstring>

#include "board/invariants.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/zobrist.h"

void BoardSetup::Add(Square square, PieceCode code) {
    // At searches the entries added so far, so a second piece on one square trips this assert in
    // debug builds.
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
    Position& p = mutablePosition;
    // Every entry starts as OffBoard and only the 64 playing squares are then opened, so the
    // entries around them keep marking the edge.
    memset(p.board, OffBoard, sizeof p.board);
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) p.board[MakeSquare(file, rank)] = Empty;
    p.occupied = 0;
    p.pieceCount[Black] = p.pieceCount[White] = 0;
    memset(p.pieceSets, 0, sizeof p.pieceSets);
    p.colourSets[Black] = p.colourSets[White] = 0;
    memset(p.pieceIndex, 0, sizeof p.pieceIndex);
    p.kingSquare[Black] = p.kingSquare[White] = NoSquare;
    p.gameRecord.length = 0;
    p.ply = 0;
    p.material[Black] = p.material[White] = 0;
    p.positionalSum[Black] = p.positionalSum[White] = 0;
    // With ply at 0, only entry 0 of the per-ply arrays matters; castlingRights[0] and epSquare[0]
    // are left to SetUpFrom.
    p.positionKey[0] = HashKey{};
    p.lastIrreversiblePly[0] = 0;
    p.lastToSquare = NoSquare;
}

}  // namespace

void PlacePiece(Square square, PieceCode code) {
    assert(KindIndex(code) >= 0 && (code & OffBoard) == 0 && board[square] == Empty);
    const int colour = ColourOf(code);
    // SetUpFrom bounds only the total, so too many pieces on one side are caught here, as is a
    // second king, since kingSquare holds one square per colour.
    assert(pieceCount[colour] < MaxPieces && !(IsKind(code, King) && kingSquare[colour] != NoSquare));
    Position& p = mutablePosition;
    PutPiece(colour, square, code);
    if (IsKind(code, King)) p.kingSquare[colour] = square;
    p.material[colour] += materialTable[code];
    p.positionalSum[colour] = static_cast<int16_t>(positionalSum[colour] + GetEvalTable(code)[square]);
    XorKey(p.positionKey[ply], GetHashTable(code)[square]);
}

void SetUpFrom(const BoardSetup& setup) {
    assert(setup.side <= White && setup.count <= 2 * MaxPieces);
    Position& p = mutablePosition;
    ClearBoard();
    for (int i = 0; i < setup.count; ++i) PlacePiece(setup.pieces[i].square, setup.pieces[i].code);
    p.sideToMove = setup.side;
    p.castlingRights[0] = setup.rights;
    XorCastlingKeys(p.positionKey[0], setup.rights);
    p.epSquare[0] = setup.ep;
    // Without an en-passant square there is no file to look up, and the key stays as it is.
    if (setup.ep != NoEpSquare) XorKey(p.positionKey[0], enPassantHashTable[FileOf(setup.ep)]);
    DebugCheckPosition();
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
    // Queen and king have count 1, so the 0 in their second file is never read.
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
    // Side and en-passant square keep their defaults, White and NoEpSquare.
    setup.rights = AllCastlingRights;
    SetUpFrom(setup);
}
