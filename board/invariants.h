// From-scratch consistency check of the global position: piece lists agree
// with the board, and key, material and positional sums equal a recomputation.
// Checked after every make and unmake in debug builds.
#pragma once

#include "board/types.h"

bool PositionIsConsistent();
// The key the current position should have, rebuilt from its features.
HashKey ComputePositionKey();

// A set-up that writes rights or an en-passant square straight into ply 0
// (game files do) leaves their keys out of positionKey[0]. Moves keep that
// difference constant, so the check compares against the difference noted
// at ply 0; FEN and the initial set-up leave it zero.
extern HashKey setUpKeyOffset;
void NoteSetUpKey();  // records positionKey[0] against its recomputation

#ifdef NDEBUG
constexpr bool debugChecks = false;
#else
constexpr bool debugChecks = true;
#endif

[[noreturn]] void AbortInconsistentPosition();

// Aborts a debug build at the first inconsistent position; free in Release.
inline void DebugCheckPosition() {
    if constexpr (debugChecks) {
        if (!PositionIsConsistent()) AbortInconsistentPosition();
    }
}
