#include "eval/evaluate.h"

#include "base/searchstate.h"
#include "base/settings.h"
#include "board/attacks.h"
#include "board/moveexists.h"
#include "board/position.h"
#include "table/ttable.h"

// Mate, stalemate and the in-check marker, decided from checks and pins
// without generating moves; false when the side is not in check and can move.
static bool DecidedByMoves(int16_t& value) {
    const bool hasMove = SideToMoveHasMove();
    if (checkCount == 0) {
        value = 0;
        return !hasMove;
    }
    value = hasMove ? static_cast<int16_t>(-Infinity) : static_cast<int16_t>((ply - startPly) - MateValue);
    return true;
}

// Stand-pat value of a quiescence node, in these steps:
//  1. find checks and pins;
//  2. decide mate, stalemate or the in-check marker -Infinity;
//  3. optionally probe the table (probeCode 254);
//  4. the material and piece-square balance;
//  5. tightened by a stored value or bound.
// The probe comes after the move tests, which neither read nor change the
// table, so that the slot, fetched at the start, arrives while they run; it
// is made even when they decide, so the read and hit counts stay per node.
int16_t Evaluate(uint8_t probeCode, int16_t storedValue, uint8_t storedBound, uint32_t storedCount) {
    bool ownProbe = probeCode == ProbeYourself && transpo;
    if (ownProbe) TtPrefetch(positionKey[ply]);

    // 1.
    FindChecksAndPins();

    // 2.
    int16_t decided;
    bool isDecided = DecidedByMoves(decided);

    // 3. The evaluation's own probe uses no move, so it skips the move check.
    if (probeCode == ProbeYourself) {
        probeCode = NoTableInfo;
        TtResult entry;
        if (ownProbe && TtProbe(positionKey[ply], entry)) {
            probeCode = entry.depth;
            storedValue = entry.value;
            storedBound = entry.flag;
            storedCount = entry.count;
        }
    }
    if (isDecided) return decided;

    // 4. Only the low 16 bits of the material sums take part.
    int side = sideToMove;
    int other = 1 - side;
    int16_t score = static_cast<int16_t>(static_cast<uint16_t>(material[side]) + positionalSum[side] -
                                         static_cast<uint16_t>(material[other]) - positionalSum[other]);

    // 5. BigAll credits the subtree the entry stands for, outside the node limit.
    if (probeCode != NoTableInfo && ttValue) {
        if (keepMethod == SchemeBigAll) {
            nodeCount += storedCount;
            nodeBase += storedCount;
        }
        if (storedBound == ExactValue) return storedValue;
        if (storedBound == UpperBound) return storedValue < score ? storedValue : score;
        if (storedBound == LowerBound) return storedValue > score ? storedValue : score;
    }
    return score;
}
