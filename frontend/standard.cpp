#include "frontend/standard.h"

#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/types.h"
#include "board/material.h"
#include "eval/evaluate.h"
#include "frontend/coordinates.h"
#include "frontend/flags.h"
#include "frontend/input.h"
#include "frontend/output.h"
#include "search/driver.h"

namespace {

// Mate scores as the protocol writes them: 100000 + moves to mate.
constexpr int ProtocolMateScore = 100000;

std::string FirstWord(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

// What the waiting lines ask of the search, the weakest first.
enum class Request { None, EndOfInput, MoveNow, LeaveUnplayed, Quit };

// The strongest request among the waiting lines, oldest first, up to the
// first move among them: that can only be the opponent's answer to the move
// being searched, so what follows it was sent for later (a script sent at
// once). "?" plays the move now, and so does the end of input when no move
// comes before it: no command can come any more to end the search. quit ends
// the program; force, result, new, setboard, edit and analyze leave the move
// unplayed (a GUI may send analyze after a setboard that gave the engine the
// move, without force: the analysis is of that position).
// `moveNowAt` is the place of the "?".
Request LookAtWaitingLines(size_t& moveNowAt) {
    Request request = Request::None;
    std::string line;
    size_t i = 0;
    for (; WaitingLine(i, line); ++i) {
        const std::string word = FirstWord(line);
        if (word.size() >= 2 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' && word[1] <= '8') return request;
        if (word == "quit") return Request::Quit;
        if (word == "force" || word == "result" || word == "new" || word == "setboard" || word == "edit" ||
            word == "analyze") {
            request = Request::LeaveUnplayed;
        } else if (word == "?" && request < Request::MoveNow) {
            request = Request::MoveNow;
            moveNowAt = i;
        }
    }
    return request == Request::None && InputEndsAfter(i) ? Request::EndOfInput : request;
}

bool PollSearch() {
    if (!InputWaiting()) return false;
    size_t moveNowAt = 0;
    switch (LookAtWaitingLines(moveNowAt)) {
        case Request::None: return false;
        case Request::EndOfInput: return true;
        case Request::MoveNow: TakeWaitingLine(moveNowAt); return true;
        case Request::LeaveUnplayed: protocol.abandoned = true; return true;
        case Request::Quit:
            printf("\nvelmora terminating!\n");
            EndProgram();
    }
    return false;
}

int ProtocolScore(int16_t value) {
    if (value >= MateBound) return ProtocolMateScore + (MateValue + 1 - value) / 2;
    if (value <= -MateBound) return -ProtocolMateScore - (value + MateValue) / 2;
    return value * 100 / static_cast<int>(materialTable[MakePiece(White, Pawn)]);
}

}  // namespace

void ReportThinking(int depth, int16_t value, double seconds, uint32_t nodes, const PathMove* line) {
    std::string moves;
    for (const PathMove* node = line; node != nullptr; node = node->next) {
        if (!moves.empty()) moves += ' ';
        moves += CoordinateText(node->move);
    }
    ProtocolLine("%d %d %ld %lu %s\n", depth, ProtocolScore(value), static_cast<long>(seconds * 100),
                 static_cast<unsigned long>(nodes), moves.c_str());
}

SearchConfig TimedSearch(SearchConfig config, const MoveBudget& budget) {
    printf("Budget: %.2f s, at most %.2f s\n", budget.soft, budget.hard);
    if (budget.soft > 0) config.softSeconds = budget.soft;
    if (budget.hard > 0) config.hardSeconds = budget.stop;
    config.thinking = ReportThinking;
    config.poll = PollSearch;
    protocol.abandoned = false;
    return config;
}

bool SearchAbandoned() {
    if (!protocol.abandoned && InputWaiting()) {
        size_t moveNowAt = 0;
        const Request request = LookAtWaitingLines(moveNowAt);
        protocol.abandoned = request == Request::LeaveUnplayed || request == Request::Quit;
    }
    return protocol.abandoned;
}
