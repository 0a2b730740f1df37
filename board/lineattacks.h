// Slider attack sets by kindergarten look-ups: the occupancy of one line
// through a square, gathered into six bits by a mask and one multiplication
// (or, along a rank, a shift), indexes the squares a slider on that square
// reaches along the line, its first piece either way included. The
// multiplications never carry, so no processor extension is needed: no PEXT,
// no POPCNT. The tables take 9,369 bytes and are built at start-up from the
// square geometry alone.
#pragma once

#include <cstdint>

#include "base/types.h"

// The occupancy bits of each square (board/rays.h numbering: bit 8 * rank +
// file, both from 0), and, per bit, the square's two diagonals without the
// square itself, the one rising to the right (towards h8) first.
extern uint8_t bitIndex[SquareCount];
extern uint64_t diagonalLineMasks[64][2];
// By the slider's file and the six inner bits of a line's occupancy (files b
// to g): the squares it reaches along a rank, repeated on every rank so that
// a diagonal's mask picks its own squares out of them.
extern uint64_t rankAttacksOnEveryRank[8][64];
// By the slider's rank and the six inner bits of the a-file's occupancy as
// the file multiplier gathers them: the squares it reaches along the a-file.
extern uint64_t aFileAttacks[8][64];

constexpr uint64_t InnerGather = 0x0202020202020202;  // a line's b..g bits to bits 58..63
constexpr uint64_t FileGather = 0x0080402010080400;   // the a-file's ranks 2..7 to bits 58..63
constexpr uint64_t AFile = 0x0101010101010101;

inline uint64_t AlongLine(uint64_t line, int file, uint64_t occupancy) {
    return line & rankAttacksOnEveryRank[file][((line & occupancy) * InnerGather) >> 58];
}

// What a bishop on `square` reaches with `occupancy` blocking.
inline uint64_t DiagonalAttacks(Square square, uint64_t occupancy) {
    const int bit = bitIndex[square];
    const int file = bit & 7;
    return AlongLine(diagonalLineMasks[bit][0], file, occupancy) | AlongLine(diagonalLineMasks[bit][1], file, occupancy);
}

// What a rook on `square` reaches with `occupancy` blocking.
inline uint64_t OrthogonalAttacks(Square square, uint64_t occupancy) {
    const int bit = bitIndex[square];
    const int file = bit & 7;
    const int rankShift = bit & 56;
    const uint64_t alongRank =
        rankAttacksOnEveryRank[file][(occupancy >> (rankShift + 1)) & 63] & (uint64_t{0xFF} << rankShift);
    const uint64_t fileBits = (occupancy >> file) & AFile;
    return alongRank | aFileAttacks[rankShift >> 3][(fileBits * FileGather) >> 58] << file;
}

void BuildLineAttackTables();
