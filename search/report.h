// Printed forms of lines, the statistics block and the trace lines.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/lines.h"

void PrintPath(const PathMove* line);
void PrintGamePath(int from, int to);
void PrintNodeStatistics(double elapsedSeconds);
void PrintTableStatistics();
void PrintGeneratorStatistics();
void TraceNodeEntry(int16_t alpha, int16_t beta);
void TraceFromTable(const Move& move, int16_t value, int depth, int flag);
void TraceToTable(const Move& move, int16_t value, int depth, int flag);
bool TracingNode();  // ply - startPly <= debugDepth
