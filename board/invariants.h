// From-scratch consistency check of the global position: piece lists agree
// with the board, and key, material and positional sums equal a recomputation.
// Checked after every make and unmake in debug builds.
#pragma once

bool PositionIsConsistent();

#ifdef NDEBUG
constexpr bool debugChecks = false;
#else
constexpr bool debugChecks = true;
#endif

// Aborts a debug build at the first inconsistent position; free in Release.
void DebugCheckPosition();
