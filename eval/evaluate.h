// Static evaluation: mate, stalemate, the in-check marker, or the material
// and piece-square balance tightened by a table bound.
#pragma once

#include "base/types.h"
#include "board/attacks.h"
#include "table/ttable.h"

// What a node hands the evaluation about its position's table entry: none, a
// request to probe the table itself, or the entry its own probe found.
struct TableInfo {
    enum class Source : uint8_t { None, ProbeHere, Stored };
    Source source;
    TtResult stored;  // valid when source is Stored
};
constexpr TableInfo NoTableInfo{TableInfo::Source::None, {}};
constexpr TableInfo ProbeYourself{TableInfo::Source::ProbeHere, {}};
constexpr TableInfo StoredTableInfo(const TtResult& entry) { return TableInfo{TableInfo::Source::Stored, entry}; }

// Stand-pat value of a quiescence node: checks and pins first, then mate,
// stalemate or the in-check marker -Infinity, then the material and
// piece-square balance, tightened by a stored value or bound.
int16_t Evaluate(const TableInfo& info);

// Evaluate in its steps, for a caller that learns from its own move
// generation whether the side to move can move, and so may skip that test:
// - PrepareEvaluation: starts loading an own probe's slot, returns the checks
//   and pins;
// - ProbeForEvaluation: the entry that tightens the balance, or null
//   (`entry` holds an own probe's result);
// - DecidedValue: in check, -Infinity or the mate score; out of check, the
//   stalemate's 0 (for a side that cannot move);
// - TightenedBalance: the balance of a side not in check that can move;
// - CreditTightening: once the balance is the node's value, the stored
//   subtree's credit (BigAll).
ChecksAndPins PrepareEvaluation(const TableInfo& info);
const TtResult* ProbeForEvaluation(const TableInfo& info, TtResult& entry);
int16_t DecidedValue(bool inCheck, bool hasMove);
int16_t TightenedBalance(const TtResult* stored);
void CreditTightening(const TtResult* stored);
