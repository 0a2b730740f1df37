// What a front end asks of one search.
#pragma once

#include <cstdint>
#include <optional>

#include "search/lines.h"

// Each limit is optional: unset, the search has none and deepens to MaxDepth.
struct SearchConfig {
    std::optional<int> depth;           // iterations; 0 searches the captures of the root only
    std::optional<uint32_t> nodeLimit;  // nodes searched, without the table's credited subtrees
    std::optional<double> softSeconds;  // no iteration starts after this much time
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
};

// The clock and the front end's input are looked at every this many interior
// nodes (a power of two): well under a millisecond of search.
constexpr unsigned PollInterval = 1024;
