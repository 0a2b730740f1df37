// Search speed: nodes per second of fixed-depth searches over the benchmark
// positions, and the node-count signature of the set.
//
//   search_bench [repetitions]
//
// Runs in a temporary directory with the fixed random.tab, so that the node
// counts are those the signature test expects.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/search_positions.h"
#include "frontend/startup.h"

namespace fs = std::filesystem;

namespace {

// The engine writes its start-up and statistics lines to stdout; they are
// sent to /dev/null while it works.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void EnterRunDirectory() {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        exit(1);
    }
    fs::copy_file(VELMORA_RANDOM_TAB, fs::path(pattern) / "random.tab");
    if (chdir(pattern) != 0) exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    EnterRunDirectory();
    {
        QuietStdout quiet;
        InitEngine();
    }
    printf("%-16s %5s %10s %10s %12s\n", "phase", "depth", "nodes", "seconds", "nodes/s");
    uint64_t signature = 0;
    double totalSeconds = 0.0;
    for (const BenchPosition& position : benchPositions) {
        // The best of the repetitions: the node count is the same every time.
        double best = 0.0;
        uint32_t nodes = 0;
        for (int r = 0; r < repetitions; r++) {
            const auto start = std::chrono::steady_clock::now();
            {
                QuietStdout quiet;
                nodes = SearchBenchPosition(position).nodes;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (r == 0 || seconds < best) best = seconds;
        }
        signature += nodes;
        totalSeconds += best;
        printf("%-16s %5d %10u %10.3f %12.0f\n", position.phase, position.depth, nodes, best, nodes / best);
    }
    printf("%-16s %5s %10llu %10.3f %12.0f\n", "total", "", static_cast<unsigned long long>(signature), totalSeconds,
           signature / totalSeconds);
    printf("signature %llu\n", static_cast<unsigned long long>(signature));
    return 0;
}
