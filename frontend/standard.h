// The standard protocol mode's side of a search: thinking lines in the
// protocol's form, the clock's budget, and the commands that act at once.
#pragma once

#include "frontend/clock.h"

// Hooks the search up to the reader and the clock; for the whole run.
void InstallStandardSearch();
// Before each search: the budget of this move.
void BeginTimedSearch(const MoveBudget& budget);
// True after the search when a command that leaves the move unplayed (force,
// result, new) stopped it; the command waits in the input.
bool SearchAbandoned();
