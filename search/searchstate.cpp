/*
 * Defines the search's shared state and the test that stops it.
 */
#include "search/searchstate.h"

SearchState searchState;

// Credited nodes do not count against the limit.
bool NodeLimitReached() {
    // Polled before the limit is read, so a search without one can still stop.
    if (searchState.poll != nullptr && searchState.poll()) {
        searchState.stop = true;
        return true;
    }
    const SearchCounts& counts = searchState.counts;
    const std::optional<uint32_t>& limit = searchState.config.nodeLimit;
    if (!limit || counts.nodes - counts.credited < *limit) return false;
    searchState.stop = true;
    return true;
}
