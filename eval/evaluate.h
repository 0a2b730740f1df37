// Static evaluation: mate, stalemate, the in-check marker, or the material
// and piece-square balance tightened by a table bound.
#pragma once

#include "base/types.h"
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

int16_t Evaluate(const TableInfo& info);
