// The stand-pat value of a capture-search node: mate, stalemate, the
// in-check marker, or the evaluation (eval/evaluate.h) with the node's table
// entry, which the search probes, counts and credits.
#pragma once

#include <cstdint>

#include "base/settings.h"
#include "base/types.h"
#include "board/attacks.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/searchstate.h"
#include "search/tablemove.h"
#include "table/ttable.h"

// What a node hands the evaluation about its position's table entry: none, a
// request to probe the table itself, or the entry its own probe found.
struct TableInfo {
    enum class Source : uint8_t { None, ProbeHere, Stored };
    Source source;
    TtResult stored;  // valid when source is Stored; its value counted from the root
};
constexpr TableInfo NoTableInfo{TableInfo::Source::None, {}};
constexpr TableInfo ProbeYourself{TableInfo::Source::ProbeHere, {}};
constexpr TableInfo StoredTableInfo(const TtResult& entry) { return TableInfo{TableInfo::Source::Stored, entry}; }

// Stand-pat value of a quiescence node: checks and pins first, then mate,
// stalemate or the in-check marker -Infinity, then the material and
// piece-square balance, tightened by a stored value or bound.
int16_t StandPat(const TableInfo& info);

// StandPat in its steps, for a caller that learns from its own move
// generation whether the side to move can move, and so may skip that test:
// - PrepareEvaluation: starts loading an own probe's slot, returns the checks
//   and pins;
// - ProbeForEvaluation: the entry that tightens the balance, or null
//   (`entry` holds an own probe's result);
// - DecidedValue: in check, -Infinity or the mate score; out of check, the
//   stalemate's 0 (for a side that cannot move);
// - TightenedBalance (eval/evaluate.h): the balance of a side not in check
//   that can move;
// - CreditTightening: once the balance is the node's value, the stored
//   subtree's credit (BigAll).
ChecksAndPins PrepareEvaluation(const TableInfo& info);
// Inline, as the capture search asks at every node.
inline const TtResult* ProbeForEvaluation(const TableInfo& info, TtResult& entry) {
    if (info.source == TableInfo::Source::Stored) return &info.stored;
    // The evaluation's own probe uses no move, so it skips the move check.
    if (info.source == TableInfo::Source::ProbeHere && settings.transpo &&
        transpositionTable.Probe(positionKey[ply], entry)) {
        searchState.counts.table.hitsQuiesce++;
        entry.value = ValueFromTable(entry.value, ply - searchState.startPly);
        return &entry;
    }
    return nullptr;
}
int16_t DecidedValue(bool inCheck, bool hasMove);
void CreditTightening(const TtResult* stored);

// Under BigAll a node that uses an entry's value counts the nodes of the
// subtree the entry stands for, outside the node limit.
inline void CreditStoredSubtree(uint32_t count) {
    if (transpositionTable.Settings().scheme != SchemeBigAll) return;
    searchState.counts.nodes += count;
    searchState.counts.credited += count;
}

// Starts loading the table slots of the positions the moves lead to, all at once.
void PrefetchChildren(const Move* moves, int count);
