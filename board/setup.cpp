/*
 * Brings the global position to a known state in two stages: a reset to an empty board, then the
 * two armies placed piece by piece with the castling rights added last.
 */
#include "board/setup.h"

#include <cstring>

#include "board/material.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/zobrist.h"

void ClearPosition() {
    // The border keeps OffBoard, which is what ends the ray walks in BuildRayTables; just the 64
    // playing squares are then opened.
    memset(board, OffBoard, sizeof board);
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) board[MakeSquare(file, rank)] = Empty;
    occupied = 0;
    pieceCount[Black] = pieceCount[White] = 0;
    memset(pieceSets, 0, sizeof pieceSets);
    sideToMove = White;
    memset(pieceIndex, 0, sizeof pieceIndex);
    kingSquare[Black] = kingSquare[White] = NoSquare;
    gameRecord.length = 0;
    ply = 0;
    // Of the per-ply arrays only entry 0 is reset; higher entries keep their old contents.
    epSquare[0] = NoEpSquare;
    castlingRights[0] = 0;
    material[Black] = material[White] = 0;
    positionKey[0] = HashKey{};
    lastIrreversiblePly[0] = 0;
    positionalSum[Black] = positionalSum[White] = 0;  // the sums of the empty lists
    lastToSquare = NoSquare;
}

namespace {

struct Placement {
    PieceCode kind;
    int files[2];
    // How many entries of files are read; the 0 given for queen and king is filler.
    int count;
};

// Order of the piece lists, and so of move generation: knights, bishops,
// rooks, queen, king, then the pawns from a to h.
constexpr Placement backRankOrder[] = {
    {Knight, {2, 7}, 2}, {Bishop, {3, 6}, 2}, {Rook, {1, 8}, 2}, {Queen, {4, 0}, 1}, {King, {5, 0}, 1}};

void PlaceArmy(int colour, int backRank, int pawnRank) {
    for (const Placement& placement : backRankOrder)
        for (int i = 0; i < placement.count; ++i)
            PlacePiece(MakeSquare(placement.files[i], backRank), MakePiece(colour, placement.kind));
    for (int file = 1; file <= 8; ++file) PlacePiece(MakeSquare(file, pawnRank), MakePiece(colour, Pawn));
}

}  // namespace

void SetupInitialPosition() {
    PlaceArmy(White, 1, 2);
    PlaceArmy(Black, 8, 7);
    castlingRights[ply] = AllCastlingRights;
    // The key has to agree with the rights stored above. XOR is its own inverse, so running this
    // twice on one key would take the castling keys out again.
    XorCastlingKeys(positionKey[ply], AllCastlingRights);
}
