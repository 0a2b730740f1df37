// The table's settings as a GUI changes them in the standard mode: "memory"
// and the engine options it offers with "feature option". Each change makes a
// new, empty table; a change the table cannot take is refused and the table
// kept. The UCI mode's options make their tables with the same rules.
#pragma once

#include "table/ttable.h"

// What keeps a table from taking these settings, by the command line's
// rules; each mode says it in its own options' words.
enum class TableFit { Fits, BucketNeedsScheme, SchemeNeedsBucket, TooLarge, TooSmall };
TableFit FitOf(const TableSettings& table);
// The table made anew with these settings; without the memory for it, the
// settings before again, said as an error, and false.
bool RemakeTable(const TableSettings& table);

// The option features, each with the value in force.
void PrintOptionFeatures();
// "memory N": the largest table of 2^n entries that fits in N MB, its other
// settings kept; a size given by -ttBits stays.
void SetMemory(const char* argument);
// "option NAME=VALUE".
void SetEngineOption(const char* argument);
