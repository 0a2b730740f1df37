/*
 * Rebuilds from scratch what making and unmaking moves keeps up step by step, and compares the
 * two. The board array is the reference for the bit sets and piece lists; the lists, once shown to
 * agree with it, are the source for the sums and the key. PositionIsConsistent therefore runs the
 * list check first and stops at the first mismatch.
 */
#include "board/invariants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/material.h"
#include "board/position.h"
#include "board/rays.h"
#include "board/zobrist.h"

namespace {

// Which board entries are playing squares; a table, so that debug builds,
// which run the check after every move, need no arithmetic per square.
constexpr auto playingSquares = [] {
    struct Table {
        bool playing[BoardSize] = {};
    } table;
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) table.playing[MakeSquare(file, rank)] = true;
    return table;
}();

// One pass over the board rebuilds the sets and counts the pieces, a second checks the lists
// against it. A listed piece must match the board, and pieceIndex must point back to its entry, so
// no square can be listed twice; equal totals then prove that no piece is missing from the lists.
bool ListsAgreeWithBoard() {
    int onBoard = 0;
    uint64_t pieces = 0;
    uint64_t sets[PieceSetCount] = {};
    uint64_t sides[2] = {};
    for (int square = 0; square < BoardSize; ++square) {
        const PieceCode code = board[square];
        if (!playingSquares.playing[square]) {
            if (code != OffBoard) return false;
        } else if (code != Empty) {
            if ((code & KindBits) == 0 || (code & OffBoard) != 0) return false;
            ++onBoard;
            pieces |= squareBits[square];
            sets[code] |= squareBits[square];
            sides[ColourOf(code)] |= squareBits[square];
        }
    }
    // Whole arrays are compared, so a stray bit left in the set of a piece no longer on the board
    // is found too.
    if (pieces != occupied || memcmp(sets, pieceSets, sizeof sets) != 0 ||
        memcmp(sides, colourSets, sizeof sides) != 0)
        return false;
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
        // A side without a king is accepted, provided kingSquare says NoSquare.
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
        if (ComputePositionalSum(colour) != positionalSum[colour]) return false;
    }
    return true;
}

}  // namespace

// movedHash is in the key after an odd number of moves since set-up, whichever
// side was to move then.
HashKey ComputePositionKey() {
    // XOR makes the order of the lists irrelevant, which matters because UnmakeMove returns a
    // captured piece to the end of its list.
    HashKey key{};
    for (int colour = 0; colour < 2; ++colour)
        for (int i = 0; i < pieceCount[colour]; ++i)
            XorKey(key, GetHashTable(pieceList[colour][i].code)[pieceList[colour][i].square]);
    XorCastlingKeys(key, castlingRights[ply]);
    if (epSquare[ply] != NoEpSquare) XorKey(key, enPassantHashTable[FileOf(epSquare[ply])]);
    if (ply & 1) XorKey(key, movedHash);
    return key;
}

bool PositionIsConsistent() {
    // `ply` is tested first because it indexes the per-ply arrays read below.
    if (ply >= MaxPlies || sideToMove > White) return false;
    return ListsAgreeWithBoard() && SumsAgree() && SameKey(ComputePositionKey(), positionKey[ply]);
}

void AbortInconsistentPosition() {
    fprintf(stderr, "inconsistent position at ply %d\n", ply);
    abort();
}
