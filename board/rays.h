// Precomputed step and ray tables: walkers follow these zero-terminated square
// lists instead of computing board geometry.
#pragma once

#include "base/types.h"

constexpr int DiagonalSlots = 13;
constexpr int OrthogonalSlots = 14;

extern const int16_t knightOffsets[8];
extern const int16_t diagonalDirections[4];
extern const int16_t orthogonalDirections[4];
extern const int16_t pawnCaptureOffsets[2][2];  // [colour][k]

struct PawnStep {
    Square single;
    Square doubleStep;
};

extern Square knightSteps[SquareCount][8];
extern Square diagonalRays[SquareCount][4][DiagonalSlots];
extern Square orthogonalRays[SquareCount][4][OrthogonalSlots];
extern PawnStep pawnSteps[2][SquareCount];
extern Square pawnCaptureSquares[2][SquareCount][2];

// Each playing square's bit in the occupancy set (board/position.h), in
// square order: bit 8 * rank + file - 9 (files and ranks from 1); 0 off the board.
extern uint64_t squareBits[SquareCount];
constexpr Square SquareOfBit(int bit) { return static_cast<Square>(bit + (bit & ~7) + 33); }
// The bits of the a- and h-file, and of each colour's rank before promotion (Black first).
constexpr uint64_t FileABits = 0x0101010101010101;
constexpr uint64_t FileHBits = FileABits << 7;
constexpr uint64_t PromotingRankBits[2] = {uint64_t{0xFF} << 8, uint64_t{0xFF} << 48};

// Which ray joins two squares: bit d for diagonalDirections[d], bit 4 + d for
// orthogonalDirections[d], indexed by the difference `to - from` plus
// LineOffset. On the 16-column board every difference of two playing squares
// belongs to at most one direction.
constexpr int LineOffset = 119;  // 7 ranks of 17
extern uint8_t lineBits[2 * LineOffset + 1];
// Indexed as the line bits: the index of the line that joins the two squares
// (the bit's number), and for a knight's jump its index in knightOffsets; 0
// for any other difference. With it the squares of a piece's lines or jumps
// are put in the order in which the mailbox walks meet them.
extern uint8_t stepIndexes[2 * LineOffset + 1];

// The squares of each ray as occupancy bits, indexed as the line bits: d for
// diagonalDirections[d], 4 + d for orthogonalDirections[d]. A ray that rises
// (towards higher squares) meets its nearest piece at the lowest set bit, the
// others at the highest.
extern uint64_t rayMasks[SquareCount][8];
constexpr bool RayRises(int line) { return ((0x53u >> line) & 1) != 0; }
// Per square, as occupancy bits: the squares a knight jumps to, those a king
// steps to, and the squares of its four diagonal and four orthogonal rays
// together (DiagonalSpan, OrthogonalSpan), which hold every slider that can
// reach it.
constexpr int DiagonalSpan = 0;
constexpr int OrthogonalSpan = 1;
extern uint64_t knightMasks[SquareCount];
extern uint64_t kingMasks[SquareCount];
extern uint64_t lineSpans[SquareCount][2];
// The squares of pawnCaptureSquares as occupancy bits.
extern uint64_t pawnCaptureMasks[2][SquareCount];

// Must run on the cleared, empty board: a square counts as on the board when
// its board entry is 0. Builds the slider attack tables (board/lineattacks.h)
// too.
void BuildRayTables();
