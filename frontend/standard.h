// The standard protocol mode's side of a search: thinking lines in the
// protocol's form, the clock's budget, and the commands that act at once.
#pragma once

#include "frontend/clock.h"
#include "search/driver.h"

// The protocol's thinking line: depth, score in centipawns, time in
// centiseconds, nodes, the line in coordinates, on one line however long.
void ReportThinking(int depth, int16_t value, double seconds, uint32_t nodes, const PathMove* line);
// A search of the engine's move with this budget, its thinking lines in the
// protocol's form and the input looked at while it runs.
SearchConfig TimedSearch(SearchConfig config, const MoveBudget& budget);
// True after the search when its move is not to be sent: a command that
// leaves it unplayed (force, result, new, setboard, edit, quit) waits in the
// input, to be carried out next.
bool SearchAbandoned();
