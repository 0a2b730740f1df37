// From-scratch consistency check of the global position: piece lists and the
// occupancy set agree with the board, and key, material and positional sums
// equal a recomputation.
// Checked after every make and unmake in debug builds.
#pragma once

#include "base/types.h"

bool PositionIsConsistent();
// The key the current position should have, rebuilt from its features.
HashKey ComputePositionKey();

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
