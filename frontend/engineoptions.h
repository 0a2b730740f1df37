// The table's settings as a GUI changes them in the standard mode: "memory"
// and the engine options it offers with "feature option". Each change makes a
// new, empty table; a change the table cannot take is refused and the table
// kept.
#pragma once

// The option features, each with the value in force.
void PrintOptionFeatures();
// "memory N": the largest table of 2^n entries that fits in N MB, its other
// settings kept; a size given by -ttBits stays.
void SetMemory(const char* argument);
// "option NAME=VALUE".
void SetEngineOption(const char* argument);
