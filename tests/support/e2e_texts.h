// Fixed pieces of the engine's console output, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "base/settings.h"

// Banner and start-up lines; the reading line appears when random.tab exists,
// the blank line comes from clearing the board.
inline std::string StartupText(bool readsRandomTab = true) {
    return std::string("\nVelmora chess engine v1.0wb KT\n") + "------------------------------\n" +
           "Written by the Velmora developers\n" + "A WinBoard engine for transposition-table studies\n" +
           (readsRandomTab ? "\nReading random values from 'random.tab'\n" : "") + "\n";
}

struct ChosenValues {
    int transpo = 1, ref = 1, nrTtBits = 49, twoLevelTable = 1, ttValue = 1, ttMove = 1, timeStamp = 1,
        useFlag = 1;
};

inline std::string ChoosingText(const ChosenValues& v = {}) {
    auto line = [](const char* name, int value) {
        return std::string("Choosing default ") + name + " " + std::to_string(value) + "\n";
    };
    return line("transpo", v.transpo) + line("ref", v.ref) + line("nrTtBits", v.nrTtBits) +
           line("twoLevelTable", v.twoLevelTable) + line("ttValue", v.ttValue) + line("ttMove", v.ttMove) +
           line("timeStamp", v.timeStamp) + line("useFlag", v.useFlag);
}

// The settings block of the default settings (table on, everything True).
inline std::string DefaultSettingsBlock() {
    return "\nSettings\n--------\nRefutation table   : True\nTransposition table: True\n"
           "\nClearing entries with age 181 ply\nKeepmethod   : BigAll\nTwoLevelTable: True\n"
           "UseTtValue   : True\nUseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n";
}

inline std::string TableLine(unsigned long entries) {
    return "Initializing transposition table (" + std::to_string(entries) + " entries * 20) --> " +
           std::to_string(entries * 20) + " bytes\n";
}

// Everything up to the protocol loop or the test settings with default options.
inline std::string DefaultHeader() { return StartupText() + ChoosingText() + DefaultSettingsBlock() + TableLine(131072); }

inline std::string NoticeText() {
    return "\n--------\n\nThis version of Velmora is Winboard only!.\n\nIt must be loaded into a Winboard compatible\n"
           "\nchess gui interface.\n\nType 'quit' or 'exit' to terminate\n\n\n> ";
}

inline std::string CountersText(int moveLists = 0, int pathMoves = 0) {
    return "Allocated move lists: " + std::to_string(moveLists) + "\nAllocated path moves: " +
           std::to_string(pathMoves) + "\n";
}

inline std::string TestSettingsText(int depth, const char* colour, long nodes) {
    return "\nTest settings\n-------------\nsearch with depth            : " + std::to_string(depth) +
           "\nsearch with color            : " + colour + "\nsearch with max. number nodes: " +
           std::to_string(nodes) + "\n" + std::string(64, '-') + "\n";
}

inline std::string TerminatingText() { return "\nvelmora terminating!\n"; }

// The names in schemeNames that `fits` admits, joined as the engine joins
// them in its lists. The expected texts follow the engine's table of schemes
// instead of copying it: the scheme lists test holds that table against the
// manual and the study tool.
template <typename Fits>
std::string SchemesText(const char* between, const char* beforeLast, Fits fits) {
    std::vector<std::string> names;
    for (const SchemeInfo& scheme : schemeNames)
        if (fits(scheme)) names.push_back(scheme.option);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? beforeLast : between) + names[i];
    return text;
}

inline std::string AllSchemesText(const char* between, const char* beforeLast) {
    return SchemesText(between, beforeLast, [](const SchemeInfo&) { return true; });
}
