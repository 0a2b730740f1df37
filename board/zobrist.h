// Zobrist keys of the position's features, read from or written to random.tab.
#pragma once

#include <array>
#include <initializer_list>

#include "base/types.h"
#include "board/position.h"

extern HashKey pawnHashTable[2][SquareCount];
extern HashKey knightHashTable[2][SquareCount];
extern HashKey bishopHashTable[2][SquareCount];
extern HashKey rookHashTable[2][SquareCount];
extern HashKey queenHashTable[2][SquareCount];
extern HashKey kingHashTable[2][SquareCount];
extern HashKey enPassantHashTable[9];      // by file 1 ... 8
extern HashKey movedHash;
extern HashKey castlingHashTable[2][2];    // [colour][0 king-side, 1 queen-side]

constexpr const char* randomTabName = "random.tab";
constexpr int randomTabBytes = 14800;

// The keys of every right set in `rights` (castling-right bits) into `key`.
// Inline, so that make keeps its key in registers.
inline void XorCastlingKeys(HashKey& key, uint8_t rights) {
    for (int colour : {White, Black})
        for (int side = 0; side < 2; ++side)
            if (rights & CastlingRight(colour, side == 0)) XorKey(key, castlingHashTable[colour][side]);
}

void InitHashTables();
void ClearHashTables();  // every key zero, as at program start
void CheckHashTables();
bool IsUniqueKey(const HashKey& key);
// The piece tables in kind order.
using PieceHashTable = HashKey[2][SquareCount];
extern PieceHashTable* const pieceHashTables[PieceKinds];
// Each code's colour half, 153 keys, of its kind; null for a code without a
// kind bit.
extern const std::array<const HashKey*, PieceCodes> hashTableOfCode;
const HashKey* WrongPieceHashTable(PieceCode code);
// The code's half; inline for make and unmake, only the error is not.
inline const HashKey* GetHashTable(PieceCode code) {
    const HashKey* keys = hashTableOfCode[code];
    return keys != nullptr ? keys : WrongPieceHashTable(code);
}

// The 48-bit linear congruential generator that creates the keys; its state
// is x = x[2] * 2^32 + x[1] * 2^16 + x[0].
struct RandomState {
    uint16_t x[3];
};
extern RandomState randomState;

void SeedRandom(uint32_t seed);
double NextRandom();
uint32_t NextKeyWord();
void GenerateHashTables(uint32_t seed);  // draws every key in the fixed order
bool WriteRandomTab(const char* path);
