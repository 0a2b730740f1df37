#include "board/invariants.h"

#include <cstdio>
#include <cstdlib>

#include "board/position.h"
#include "eval/material.h"
#include "eval/zobrist.h"

namespace {

bool ListsAgreeWithBoard() {
    int onBoard = 0;
    for (int square = 0; square < BoardSize; ++square) {
        const bool playing = square < SquareCount && FileOf(square) >= 1 && FileOf(square) <= 8 && RankOf(square) >= 1 &&
                             RankOf(square) <= 8;
        if (!playing && board[square] != OffBoard) return false;
        if (playing && board[square] != Empty) {
            if (KindIndex(board[square]) < 0 || (board[square] & OffBoard)) return false;
            ++onBoard;
        }
    }
    int listed = 0;
    for (int colour = 0; colour < 2; ++colour) {
        if (pieceCount[colour] > MaxPieces) return false;
        int kings = 0;
        for (int i = 0; i < pieceCount[colour]; ++i) {
            const PieceEntry& piece = pieceList[colour][i];
            if (board[piece.square] != piece.code || pieceIndex[piece.square] != i || ColourOf(piece.code) != colour)
                return false;
            if (piece.code & King) {
                ++kings;
                if (kingSquare[colour] != piece.square) return false;
            }
        }
        if (kings > 1 || (kings == 0 && kingSquare[colour] != NoSquare)) return false;
        listed += pieceCount[colour];
    }
    return listed == onBoard;
}

bool SumsAgree() {
    for (int colour = 0; colour < 2; ++colour) {
        uint32_t sum = 0;
        for (int i = 0; i < pieceCount[colour]; ++i) sum += materialTable[pieceList[colour][i].code];
        if (sum != material[colour]) return false;
        if (positionalSumsExact && ComputePositionalSum(colour) != positionalSum[colour]) return false;
    }
    return true;
}

}  // namespace

HashKey setUpKeyOffset;

void NoteSetUpKey() {
    setUpKeyOffset = positionKey[0];
    XorKey(setUpKeyOffset, ComputePositionKey());
}

// movedHash is in the key after an odd number of moves since set-up, whichever
// side was to move then.
HashKey ComputePositionKey() {
    HashKey key{};
    for (int colour = 0; colour < 2; ++colour)
        for (int i = 0; i < pieceCount[colour]; ++i)
            XorKey(key, GetHashTable(pieceList[colour][i].code)[pieceList[colour][i].square]);
    const uint8_t rights = castlingRights[ply];
    if (rights & WhiteShortRight) XorKey(key, castlingHashTable[White][0]);
    if (rights & WhiteLongRight) XorKey(key, castlingHashTable[White][1]);
    if (rights & BlackShortRight) XorKey(key, castlingHashTable[Black][0]);
    if (rights & BlackLongRight) XorKey(key, castlingHashTable[Black][1]);
    if (epSquare[ply] != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(epSquare[ply])]);
    if (ply & 1) XorKey(key, movedHash);
    return key;
}

bool PositionIsConsistent() {
    if (ply >= MaxPlies || sideToMove > White) return false;
    if (!ListsAgreeWithBoard() || !SumsAgree()) return false;
    HashKey expected = ComputePositionKey();
    XorKey(expected, setUpKeyOffset);
    return SameKey(expected, positionKey[ply]);
}

void AbortInconsistentPosition() {
    fprintf(stderr, "inconsistent position at ply %d\n", ply);
    abort();
}
