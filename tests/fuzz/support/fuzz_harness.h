// Running engine code under libFuzzer, one input after another in one process.
//
// The engine ends the process with exit(0) on "quit" and on its fatal errors.
// The fuzz targets are linked with -Wl,--wrap=exit: an exit called while
// RunGuarded is running returns to RunGuarded instead, so that such an ending is
// an ordinary outcome of an input and not a dead fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Searches in fuzzing stop after this many nodes, so that no input is slow.
constexpr int32_t FuzzNodeLimit = 1500;

// Once per process: a private temporary directory with a copy of the fixture
// random.tab becomes the current directory until the process exits (a crash
// leaves it behind), standard output goes to /dev/null (unless
// VELMORA_FUZZ_STDOUT is set), and the engine is initialised with a small
// transposition table. libFuzzer reads corpus files lazily, so
// corpus folders must be given to it as absolute paths.
void SetUpEngineOnce();

// Start values for the next input: settings with the node limit, the initial
// position with an empty game record, the protocol state of a fresh process,
// and an empty table and history.
void ResetEngineState();

// Runs body. Returns true when it returned, false when it ended the
// program through exit.
bool RunGuarded(void (*body)());

// Aborts (a crash for libFuzzer) when a move list or a searched line is still
// alive: every way the engine ends must have freed them all.
void CheckNoLiveAllocations();

void WriteFile(const std::string& path, const uint8_t* data, size_t size);
