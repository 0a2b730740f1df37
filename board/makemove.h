// Playing a legal move on the global position and taking the last one back.
#pragma once

#include "base/types.h"

void MakeMove(const Move& move);
// The key MakeMove(move) will give the position, for loading its table slot
// early: exact for every move but those that change castling rights or
// castle, whose key a prefetch may miss.
HashKey KeyAfterMove(const Move& move);
void UnmakeMove();  // undoes gameRecord.moves[ply - 1]
