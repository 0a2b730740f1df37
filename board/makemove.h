// Playing a legal move on the global position and taking the last one back.
#pragma once

#include "base/types.h"

void MakeMove(const Move& move);
void UnmakeMove();  // undoes gameRecord.moves[ply - 1]
