#include "board/lineattacks.h"

#include <cstring>
#include <initializer_list>

#include "board/rays.h"

uint8_t bitIndex[SquareCount];
uint64_t diagonalLineMasks[64][2];
uint64_t rankAttacksOnEveryRank[8][64];
uint64_t aFileAttacks[8][64];

namespace {

// The squares reached from `place` (0-7) along an eight-square line whose
// occupied places are the bits of `blockers`: each way up to the first
// blocker, that one included.
unsigned ReachOnLine(int place, unsigned blockers) {
    unsigned reach = 0;
    for (int p = place + 1; p < 8; ++p) {
        reach |= 1u << p;
        if (blockers & (1u << p)) break;
    }
    for (int p = place - 1; p >= 0; --p) {
        reach |= 1u << p;
        if (blockers & (1u << p)) break;
    }
    return reach;
}

}  // namespace

// 2 x 8 x 64 line walks and 64 x 2 diagonals: a few tens of thousands of
// instructions.
void BuildLineAttackTables() {
    memset(bitIndex, 0, sizeof bitIndex);
    for (int bit = 0; bit < 64; ++bit) bitIndex[SquareOfBit(bit)] = static_cast<uint8_t>(bit);
    for (int bit = 0; bit < 64; ++bit) {
        const int file = bit & 7, rank = bit >> 3;
        for (int way = 0; way < 2; ++way) {
            const int fileStep = way == 0 ? 1 : -1;  // towards h along the rising diagonal, towards a along the other
            uint64_t mask = 0;
            for (int step : {1, -1}) {
                for (int f = file + step * fileStep, r = rank + step; f >= 0 && f < 8 && r >= 0 && r < 8;
                     f += step * fileStep, r += step)
                    mask |= uint64_t{1} << (8 * r + f);
            }
            diagonalLineMasks[bit][way] = mask;
        }
    }
    // Every six-bit pattern of the inner places b..g (bits 1..6 of a line),
    // both end places empty, which never block anything beyond them.
    for (int place = 0; place < 8; ++place) {
        for (unsigned inner = 0; inner < 64; ++inner) {
            const unsigned blockers = inner << 1;
            rankAttacksOnEveryRank[place][inner] = ReachOnLine(place, blockers) * AFile;
            // The same pattern on the a-file, ranks 2..7, indexed as the
            // multiplier gathers it, which maps the patterns one to one.
            uint64_t fileOccupancy = 0;
            for (int p = 1; p < 7; ++p)
                if (blockers & (1u << p)) fileOccupancy |= uint64_t{1} << (8 * p);
            uint64_t reach = 0;
            const unsigned onFile = ReachOnLine(place, blockers);
            for (int p = 0; p < 8; ++p)
                if (onFile & (1u << p)) reach |= uint64_t{1} << (8 * p);
            aFileAttacks[place][(fileOccupancy * FileGather) >> 58] = reach;
        }
    }
}
