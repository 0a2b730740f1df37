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

// Stand-pat value of a quiescence node: checks and pins first, then mate,
// stalemate or the in-check marker -Infinity, then the material and
// piece-square balance, tightened by a stored value or bound. A node asked to
// probe for itself does so after the move tests, which neither read nor change
// the table, so that the slot, fetched at the start, arrives while they run;
// the probe is made even when they decide, so the read and hit counts stay per
// node.
int16_t Evaluate(const TableInfo& info) {
    const bool ownProbe = info.source == TableInfo::Source::ProbeHere && transpo;
    if (ownProbe) TtPrefetch(positionKey[ply]);

    FindChecksAndPins();
    int16_t decided;
    const bool isDecided = DecidedByMoves(decided);

    // The evaluation's own probe uses no move, so it skips the move check.
    TtResult entry;
    const TtResult* stored = info.source == TableInfo::Source::Stored ? &info.stored : nullptr;
    if (ownProbe && TtProbe(positionKey[ply], entry)) {
        ttCounts.hitsQuiesce++;
        stored = &entry;
    }
    if (isDecided) return decided;

    // Only the low 16 bits of the material sums take part.
    const int side = sideToMove;
    const int other = 1 - side;
    const int16_t score = static_cast<int16_t>(static_cast<uint16_t>(material[side]) + positionalSum[side] -
                                               static_cast<uint16_t>(material[other]) - positionalSum[other]);

    if (stored != nullptr && ttValue) {
        CreditStoredSubtree(stored->count);
        if (stored->flag == ExactValue) return stored->value;
        if (stored->flag == UpperBound) return stored->value < score ? stored->value : score;
        if (stored->flag == LowerBound) return stored->value > score ? stored->value : score;
    }
    return score;
}
