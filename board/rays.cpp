/*
 * Fills the lookup tables for steps, rays and masks on the 16-column board. BuildRayTables clears
 * them, gives the playing squares their bits, then walks outwards from each square, with BuildRays
 * storing a ray as square list, mask and line bits together. King steps and line spans are
 * combined from those rays, and stepIndexes from the finished line bits. A piece left on the board
 * would cut the walks short.
 */
#include "board/rays.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "board/lineattacks.h"
#include "board/position.h"

const int16_t knightOffsets[8] = {33, 31, -31, -33, 18, -14, 14, -18};
const int16_t diagonalDirections[4] = {17, 15, -15, -17};
const int16_t orthogonalDirections[4] = {16, -16, 1, -1};
const int16_t pawnCaptureOffsets[2][2] = {{-15, -17}, {17, 15}};

Square knightSteps[SquareCount][8];
Square diagonalRays[SquareCount][4][DiagonalSlots];
Square orthogonalRays[SquareCount][4][OrthogonalSlots];
uint64_t squareBits[SquareCount];
uint64_t rayMasks[SquareCount][8];
uint64_t knightMasks[SquareCount];
uint64_t kingMasks[SquareCount];
uint64_t pawnCaptureMasks[2][SquareCount];
uint64_t lineSpans[SquareCount][2];
PawnStep pawnSteps[2][SquareCount];
Square pawnCaptureSquares[2][SquareCount][2];
uint8_t lineBits[2 * LineOffset + 1];
uint8_t stepIndexes[2 * LineOffset + 1];

namespace {

constexpr int PawnForward[2] = {-16, 16};
constexpr int PawnStartRank[2] = {7, 2};

// The range tests come first, so board[] is not read out of bounds: from a1, square 33, the jump
// -33 gives 0 and stops there.
bool OnBoard(int square) { return square > 0 && square < BoardSize && board[square] == Empty; }

void BuildRays(const int16_t* directions, Square* rays, int slots, Square from, int firstLineBit) {
    for (int d = 0; d < 4; ++d) {
        Square* ray = rays + d * slots;
        int slot = 0;
        for (int s = from + directions[d]; OnBoard(s); s += directions[d]) {
            ray[slot++] = static_cast<Square>(s);
            rayMasks[from][firstLineBit + d] |= squareBits[s];
            // Differences from -119 to 119 become indexes 0 to 238. Many squares write the same
            // entry, but with the same bit: a1 to a3 is 32, along direction 16, so entry 151 gets
            // 1 << 4.
            lineBits[s - from + LineOffset] = static_cast<uint8_t>(1 << (firstLineBit + d));
        }
    }
}

}  // namespace

void BuildRayTables() {
    memset(knightSteps, 0, sizeof knightSteps);
    memset(diagonalRays, 0, sizeof diagonalRays);
    memset(orthogonalRays, 0, sizeof orthogonalRays);
    memset(squareBits, 0, sizeof squareBits);
    memset(rayMasks, 0, sizeof rayMasks);
    memset(knightMasks, 0, sizeof knightMasks);
    memset(kingMasks, 0, sizeof kingMasks);
    memset(pawnCaptureMasks, 0, sizeof pawnCaptureMasks);
    memset(lineSpans, 0, sizeof lineSpans);
    memset(pawnSteps, 0, sizeof pawnSteps);
    memset(pawnCaptureSquares, 0, sizeof pawnCaptureSquares);
    memset(lineBits, 0, sizeof lineBits);
    memset(stepIndexes, 0, sizeof stepIndexes);
    // The rays' masks read the bits of the squares ahead.
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) squareBits[MakeSquare(file, rank)] = uint64_t{1} << (8 * rank + file - 9);
    for (int rank = 1; rank <= 8; ++rank) {
        for (int file = 1; file <= 8; ++file) {
            const Square square = MakeSquare(file, rank);
            int slot = 0;
            for (int16_t offset : knightOffsets) {
                if (!OnBoard(square + offset)) continue;
                knightSteps[square][slot++] = static_cast<Square>(square + offset);
                knightMasks[square] |= squareBits[square + offset];
            }
            BuildRays(diagonalDirections, &diagonalRays[square][0][0], DiagonalSlots, square, 0);
            BuildRays(orthogonalDirections, &orthogonalRays[square][0][0], OrthogonalSlots, square, 4);
            for (int d = 0; d < 4; ++d) {
                lineSpans[square][DiagonalSpan] |= rayMasks[square][d];
                lineSpans[square][OrthogonalSpan] |= rayMasks[square][4 + d];
                // A ray that leaves the board at once has 0 in its first slot, and squareBits[0]
                // is 0, so it adds nothing.
                kingMasks[square] |= squareBits[diagonalRays[square][d][0]] | squareBits[orthogonalRays[square][d][0]];
            }
        }
    }
    // Pawns of colour c stand on every rank but their last; their steps and
    // capture targets lead towards it.
    for (int colour : {White, Black}) {
        const int lastRank = colour == White ? 8 : 1;
        for (int rank = 1; rank <= 8; ++rank) {
            if (rank == lastRank) continue;
            for (int file = 1; file <= 8; ++file) {
                const Square square = MakeSquare(file, rank);
                pawnSteps[colour][square].single = static_cast<Square>(square + PawnForward[colour]);
                if (rank == PawnStartRank[colour])
                    pawnSteps[colour][square].doubleStep = static_cast<Square>(square + 2 * PawnForward[colour]);
                for (int k = 0; k < 2; ++k) {
                    const int target = square + pawnCaptureOffsets[colour][k];
                    // Slot k keeps its direction even when the other is missing: White's pawn on
                    // h2 has NoSquare in slot 0 and g3 in slot 1.
                    pawnCaptureSquares[colour][square][k] = OnBoard(target) ? static_cast<Square>(target) : NoSquare;
                    pawnCaptureMasks[colour][square] |= squareBits[pawnCaptureSquares[colour][square][k]];
                }
            }
        }
    }
    for (int difference = 0; difference <= 2 * LineOffset; ++difference) {
        // Without this test unrelated differences would get 32, the countr_zero of 0.
        if (lineBits[difference] != 0)
            stepIndexes[difference] = static_cast<uint8_t>(std::countr_zero(unsigned{lineBits[difference]}));
    }
    // No jump shares a difference with a line, so no line's index is overwritten.
    for (int jump = 0; jump < 8; ++jump) stepIndexes[knightOffsets[jump] + LineOffset] = static_cast<uint8_t>(jump);
    BuildLineAttackTables();
}
