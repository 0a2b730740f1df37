// Probe and store cost of the table organisations: one level, two levels and
// buckets of 2, 4 and 8 entries, at equal bytes (2^bits entries of 20 bytes).
//
//   table_probe_bench [bits ...]        (default: 16 22)
//
// For each size the table is filled with as many random positions as it has
// entries, then probed with keys of which half were stored (not all are still
// there) and half never were. "chained" probes take their key from the last
// result, so that one miss cannot overlap the next: the latency a search
// pays without the prefetch. "free" probes are independent. Each figure is
// the best of three rounds, in nanoseconds per call.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/settings.h"
#include "table/ttable.h"

namespace {

struct Organisation {
    const char* name;
    uint8_t bucket;
    uint8_t twoLevels;
    uint8_t scheme;
};

const Organisation organisations[] = {
    {"1 level, deep", 1, 0, SchemeDeep},        {"2 levels, deep", 1, 1, SchemeDeep},
    {"bucket 2, shallowest", 2, 0, SchemeShallowest}, {"bucket 4, shallowest", 4, 0, SchemeShallowest},
    {"bucket 8, shallowest", 8, 0, SchemeShallowest},
};

constexpr int Rounds = 3;
constexpr uint32_t Probes = 1u << 21;
const Move someMove{53, 85, Empty, Empty, DoubleStep};

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// Position i: odd i were stored, even i never were.
HashKey Key(uint64_t i) {
    const uint64_t k = Mix(i + 1);
    return HashKey{static_cast<uint32_t>(k), static_cast<uint32_t>(k >> 32)};
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Allocate(const Organisation& o, int bits) {
    TableSettings settings;
    settings.sizeBits = static_cast<uint32_t>(bits);
    settings.twoLevels = o.twoLevels != 0;
    settings.bucket = o.bucket;
    settings.scheme = o.scheme;
    if (!transpositionTable.Allocate(settings)) {
        fprintf(stderr, "no memory for 2^%d entries\n", bits);
        exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {16, 22};
    printf("%-22s %4s %10s %10s %10s %8s\n", "organisation", "bits", "store ns", "chained ns", "free ns", "hits %");
    for (int bits : sizes) {
        if (bits < 10 || bits > 26) {
            fprintf(stderr, "bits from 10 to 26, not %d\n", bits);
            return 1;
        }
        const uint64_t entries = uint64_t{1} << bits;
        for (const Organisation& o : organisations) {
            double store = 1e9, chained = 1e9, free = 1e9;
            uint32_t hits = 0;
            for (int round = 0; round < Rounds; round++) {
                Allocate(o, bits);
                auto start = std::chrono::steady_clock::now();
                for (uint64_t i = 0; i < entries; i++) {
                    transpositionTable.Store(Key(2 * i + 1), ExactValue, static_cast<int>(Mix(i) % 12), 0, someMove,
                            static_cast<uint32_t>(Mix(i) >> 40));
                }
                store = std::min(store, Seconds(start) * 1e9 / static_cast<double>(entries));

                std::vector<HashKey> keys(Probes);
                for (uint32_t i = 0; i < Probes; i++) keys[i] = Key(Mix(i) % (2 * entries));
                TtResult result{};
                start = std::chrono::steady_clock::now();
                uint32_t next = 0;
                for (uint32_t i = 0; i < Probes; i++) {
                    // The next key depends on this probe's outcome.
                    const bool hit = transpositionTable.Probe(keys[(next + i) & (Probes - 1)], result);
                    next = hit ? static_cast<uint32_t>(result.count) : next * 31u + 7u;
                }
                chained = std::min(chained, Seconds(start) * 1e9 / Probes);

                uint32_t freeFound = 0;
                start = std::chrono::steady_clock::now();
                for (uint32_t i = 0; i < Probes; i++) freeFound += transpositionTable.Probe(keys[i], result);
                free = std::min(free, Seconds(start) * 1e9 / Probes);
                hits = freeFound;
            }
            printf("%-22s %4d %10.1f %10.1f %10.1f %8.1f\n", o.name, bits, store, chained, free,
                   100.0 * hits / Probes);
        }
    }
    transpositionTable.Release();
    return 0;
}
