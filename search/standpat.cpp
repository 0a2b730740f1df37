#include "search/standpat.h"

#include "base/settings.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/moveexists.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/searchstate.h"
#include "table/ttable.h"

ChecksAndPins PrepareEvaluation(const TableInfo& info) {
    if (info.source == TableInfo::Source::ProbeHere && settings.transpo) transpositionTable.Prefetch(positionKey[ply]);
    return FindChecksAndPins();
}

// Kept out of line, so that the searches that call it keep their registers.
[[gnu::noinline]] void PrefetchChildren(const Move* moves, int count) {
    for (int i = 0; i < count; i++) transpositionTable.Prefetch(KeyAfterMove(moves[i]));
}

int16_t DecidedValue(bool inCheck, bool hasMove) {
    if (!inCheck) return 0;
    return hasMove ? static_cast<int16_t>(-Infinity) : static_cast<int16_t>((ply - searchState.startPly) - MateValue);
}

void CreditTightening(const TtResult* stored) {
    if (stored != nullptr && settings.ttValue) CreditStoredSubtree(stored->count);
}

// The probe comes after the move test, which neither reads nor changes the
// table, so that the slot, fetched at the start, arrives while it runs; it is
// made even when the moves decide, so the read and hit counts stay per node.
int16_t StandPat(const TableInfo& info) {
    const ChecksAndPins checks = PrepareEvaluation(info);
    const bool hasMove = SideToMoveHasMove(checks);
    TtResult entry;
    const TtResult* stored = ProbeForEvaluation(info, entry);
    const bool inCheck = checks.checkCount != 0;
    if (inCheck || !hasMove) return DecidedValue(inCheck, hasMove);
    CreditTightening(stored);
    return TightenedBalance(stored);
}
