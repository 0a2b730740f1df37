// The command line: the settings it chooses, the table they ask for, and the
// test run or one-shot search it may ask for instead of the protocol loop.
#pragma once

#include <cstdint>
#include <vector>

#include "table/ttable.h"

// Reads every option into the settings (a game named by -file is loaded as it
// comes), prints the chosen values, allocates the table when one is used, and
// carries out a test run or one search when an option asked for it. True when
// the protocol loop should follow.
bool RunCommandLine(int argc, char** argv);
// The table the settings ask for.
TableSettings ChosenTableSettings();
// -ttBits was given: its size wins over one a GUI asks for.
bool TableSizeGiven();
// The memory of one entry: with fewer verification bits kept, its shadow key
// as well.
uint64_t TableEntryBytes(const TableSettings& settings);
// The size setting of the largest table of a power of two of entries that
// fits in `megabytes` MB (2^20 bytes), at most 2^MaxTtBits entries.
uint32_t TableBitsForMegabytes(uint64_t megabytes, const TableSettings& settings);
// The walk over option pairs, name and argument (null after the last word).
// An empty word where an option name belongs is skipped: some GUIs pass one
// when the engine's command ends in a blank.
template <typename Apply>
void WalkOptions(int argc, char** argv, Apply apply) {
    for (int i = 1; i < argc;) {
        if (argv[i][0] == '\0') {
            ++i;
            continue;
        }
        apply(argv[i], i + 1 < argc ? argv[i + 1] : nullptr);
        i += 2;
    }
}
// Whether the command line asks for the standard or the UCI protocol (the
// last -protocol decides), known before the banner so that the banner
// already goes out marked.
bool StandardProtocolAsked(int argc, char** argv);
bool UciProtocolAsked(int argc, char** argv);
// The command line as the engine reads it, ending in a null pointer: the
// engine installed as velmora-uci starts with "-protocol uci", as
// velmora-standard with "-protocol standard", for clients that give an
// engine no arguments.
std::vector<char*> ArgumentsOfProgramName(int argc, char** argv);
// -help or --help anywhere on the command line: the usage instead of a start.
bool AsksForHelp(int argc, char** argv);
void PrintUsage();  // every option with its argument, meaning and default
