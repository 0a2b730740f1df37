// Printed forms of lines, the statistics block and the trace lines.
#pragma once

#include <cstdint>

#include "base/settings.h"
#include "base/types.h"
#include "board/position.h"
#include "search/lines.h"
#include "search/searchstate.h"

void PrintPath(const PathMove* line);
void PrintGamePath(int from, int to);
void PrintNodeStatistics(double elapsedSeconds);
void PrintTableStatistics();
void PrintTableCounts();
void PrintGeneratorStatistics();
void TraceNodeEntry(int16_t alpha, int16_t beta);
void TraceFromTable(const Move& move, int16_t value, int depth, int flag);
void TraceToTable(const Move& move, int16_t value, int depth, int flag);

// Nodes this close to the root are traced; inline, as every node asks.
inline bool TracingNode() { return ply - searchState.startPly <= settings.debugDepth; }
