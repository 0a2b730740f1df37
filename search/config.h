// What a front end asks of one search, and what it sees of one running.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "search/lines.h"

// Each limit is optional: unset, the search has none and deepens to MaxDepth.
struct SearchConfig {
    std::optional<int> depth;           // iterations; 0 searches the captures of the root only
    std::optional<uint32_t> nodeLimit;  // nodes searched, without the table's credited subtrees
    std::optional<double> softSeconds;  // no iteration starts that NextIterationFits says ends later
    std::optional<double> hardSeconds;  // the search stops here
    bool post = true;                   // thinking lines
    bool progress = false;              // each root move's "text (i/n)" line as it is searched
    bool stopAtStart = false;           // a "move now" came before the search: the first move found
    // Instead of the printed thinking line, for each value of the first root
    // move found in a finished search of it (not for the fail markers); the
    // nodes are those searched, without the table's credited subtrees.
    void (*thinking)(int depth, int16_t value, double seconds, uint32_t nodes, const PathMove* line) = nullptr;
    // The front end's look at its input, every PollInterval interior nodes;
    // true stops the search as the node limit does.
    bool (*poll)() = nullptr;
    std::vector<Move> excluded;         // root moves not searched
    std::vector<Move>* line = nullptr;  // set: gets the line of the move found
};

// What a front end may ask of a search while it runs: its time and nodes,
// the iteration, the root moves not yet begun in it and all of them, and the
// best move so far (from is NoSquare before there is one).
struct SearchProgress {
    double seconds = 0;
    uint32_t nodes = 0;
    int depth = 0;
    int movesLeft = 0;
    int totalMoves = 0;
    Move best{NoSquare, NoSquare, Empty, Empty, 0};
};

// The clock and the front end's input are looked at every this many interior
// nodes (a power of two): well under a millisecond of search.
constexpr unsigned PollInterval = 1024;
