// Capture-only quiescence search below the depth-0 leaves.
#pragma once

#include <cstdint>

#include "search/lines.h"
#include "search/standpat.h"

// The window must be open (alpha < beta); `info` is handed to the stand-pat
// evaluation of this node.
int16_t Quiesce(int16_t alpha, int16_t beta, PathMove** line, const TableInfo& info);
