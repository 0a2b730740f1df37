#include "frontend/standard.h"

#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/searchstate.h"
#include "base/settings.h"
#include "base/types.h"
#include "board/material.h"
#include "frontend/coordinates.h"
#include "frontend/input.h"
#include "frontend/output.h"
#include "search/driver.h"

namespace {

// The clock and the input are looked at every this many interior nodes
// (a power of two): well under a millisecond of search.
constexpr unsigned PollInterval = 1024;
// Mate scores as the protocol writes them: 100000 + moves to mate.
constexpr int ProtocolMateScore = 100000;

MoveBudget budget;
double searchStart = 0;
unsigned pollCount = 0;
bool abandoned = false;

std::string FirstWord(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

// Commands that cannot wait for the move: "?" plays it now, quit ends the
// program, and force, result and new leave it unplayed.
bool CommandStopsSearch() {
    std::string line;
    for (size_t i = 0; WaitingLine(i, line); ++i) {
        const std::string word = FirstWord(line);
        if (word == "quit" || word == "exit") {
            printf("\nvelmora terminating!\n");
            EndProgram();
        }
        if (word == "?") {
            TakeWaitingLine(i);
            return true;
        }
        if (word == "force" || word == "result" || word == "new") {
            abandoned = true;
            return true;
        }
    }
    return false;
}

bool PollSearch() {
    if (++pollCount % PollInterval != 0) return false;
    if (budget.hard > 0 && WallSeconds() - searchStart >= budget.hard) return true;
    return InputWaiting() && CommandStopsSearch();
}

bool NextIteration(int) { return budget.soft <= 0 || WallSeconds() - searchStart < budget.soft; }

int ProtocolScore(int16_t value) {
    if (value >= MateBound) return ProtocolMateScore + (MateValue + 1 - value) / 2;
    if (value <= -MateBound) return -ProtocolMateScore - (value + MateValue) / 2;
    return value * 100 / static_cast<int>(materialTable[MakePiece(White, Pawn)]);
}

// depth, score in centipawns, time in centiseconds, nodes, the line in
// coordinates: one line, however long.
void ReportThinking(int depth, int16_t value, double seconds, uint32_t nodes, const PathMove* line) {
    std::string moves;
    for (const PathMove* node = line; node != nullptr; node = node->next) {
        if (!moves.empty()) moves += ' ';
        moves += CoordinateText(node->move);
    }
    ProtocolLine("%d %d %ld %lu %s\n", depth, ProtocolScore(value), static_cast<long>(seconds * 100),
                 static_cast<unsigned long>(nodes), moves.c_str());
}

}  // namespace

void InstallStandardSearch() {
    searchPoll = PollSearch;
    searchReporting.thinking = ReportThinking;
    searchReporting.nextIteration = NextIteration;
}

void BeginTimedSearch(const MoveBudget& moveBudget) {
    budget = moveBudget;
    searchStart = WallSeconds();
    abandoned = false;
}

bool SearchAbandoned() { return abandoned; }
