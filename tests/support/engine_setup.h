// Test set-up: the engine's tables built from the fixed random.tab fixture, so
// that keys and node counts are reproducible.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"

// Runs the start-up initialisation (output discarded) as a fresh process
// would: tables and keys, the latter from a copy of the fixture random.tab in
// a private temporary directory, which from the first call on stays the
// current directory until the process ends and removes it; then the initial
// position.
void InitEngineForTests();
// The initial position and a clear history, by InitEngineForTests.
void ResetToInitialPosition();
// A FEN position after InitEngineForTests; fails the test on a bad FEN.
void SetUpFen(const std::string& fen);
std::string FixturePath(const std::string& name);

// The square named by its file letter and rank digit ("e4").
constexpr Square Sq(const char* name) { return MakeSquare(name[0] - 'a' + 1, name[1] - '0'); }
// The legal moves of the current position in generation order; the
// generator's list is freed.
std::vector<Move> GeneratedMoves();
