// The standard protocol mode's side of a search: thinking lines in the
// protocol's form, the clock's budget, and the commands that act at once.
#pragma once

#include "frontend/clock.h"

// Hooks the search up to the reader and the clock; for the whole run.
void InstallStandardSearch();
// Before each search: the budget of this move.
void BeginTimedSearch(const MoveBudget& budget);
// True after the search when its move is not to be sent: a command that
// leaves it unplayed (force, result, new, setboard, edit, quit) waits in the
// input, to be carried out next.
bool SearchAbandoned();
