// Search speed: nodes per second of fixed-depth searches over the benchmark
// positions (bench/positions.txt), and the node-count signature of the pinned
// ones.
//
//   search_bench [--positions FILE] [--min-seconds S] [NUMBER ...]
//       times each position (all, or those numbered, counting from 1): its
//       search is repeated until the repetitions together take at least S
//       seconds (default 1), each from the same empty table and history, set
//       up outside the timed part. One line per position:
//       number kind depth nodes repetitions seconds nodes/s
//   search_bench [--positions FILE] --signature
//       one search of every pinned position, then "signature N"
//   search_bench [--positions FILE] --list
//       the positions as read: number|kind|depth|phase|fen
//
// Runs in a temporary directory with the fixed random.tab, so that the node
// counts are those the signature test expects.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/search_positions.h"
#include "frontend/startup.h"

namespace fs = std::filesystem;

namespace {

constexpr double DefaultMinSeconds = 1.0;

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

// A private directory with the fixture keys, removed at exit.
class RunDirectory {
public:
    RunDirectory() {
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        path_ = pattern;
        fs::copy_file(VELMORA_RANDOM_TAB, path_ / "random.tab");
        if (chdir(path_.c_str()) != 0) {
            perror("chdir");
            exit(1);
        }
    }
    ~RunDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

private:
    fs::path path_;
};

struct Timing {
    uint32_t nodes;
    int repetitions;
    double seconds;
};

// Repeats the search until `minSeconds` have passed inside the searches; the
// set-up of each repetition is not timed. Every repetition must visit the
// same nodes, or the figure would mix different work.
Timing TimePosition(const BenchPosition& position, double minSeconds) {
    Timing timing{0, 0, 0.0};
    QuietStdout quiet;
    do {
        PrepareBenchSearch(position);
        const auto start = std::chrono::steady_clock::now();
        const BenchResult result = RunBenchSearch(position);
        timing.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (timing.repetitions > 0 && result.nodes != timing.nodes) {
            fprintf(stderr, "ERROR: %s: %u nodes, then %u\n", position.fen.c_str(), timing.nodes, result.nodes);
            exit(1);
        }
        timing.nodes = result.nodes;
        ++timing.repetitions;
    } while (timing.seconds < minSeconds);
    return timing;
}

int Usage() {
    fprintf(stderr,
            "usage: search_bench [--positions FILE] [--min-seconds S] [NUMBER ...]\n"
            "       search_bench [--positions FILE] --signature | --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = VELMORA_BENCH_POSITIONS;
    double minSeconds = DefaultMinSeconds;
    bool signatureOnly = false, listOnly = false;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--positions" && i + 1 < argc) {
            path = argv[++i];
        } else if (arg == "--min-seconds" && i + 1 < argc) {
            char* end = nullptr;
            minSeconds = strtod(argv[++i], &end);
            if (*end != '\0' || !(minSeconds >= 0.0)) return Usage();
        } else if (arg == "--signature") {
            signatureOnly = true;
        } else if (arg == "--list") {
            listOnly = true;
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            numbers.push_back(atoi(arg.c_str()));
        } else {
            return Usage();
        }
    }

    std::vector<BenchPosition> positions;
    try {
        positions = ReadBenchPositions(path);
    } catch (const std::exception& error) {
        fprintf(stderr, "ERROR: %s\n", error.what());
        return 1;
    }
    if (numbers.empty())
        for (size_t n = 1; n <= positions.size(); ++n) numbers.push_back(static_cast<int>(n));
    for (int n : numbers) {
        if (n < 1 || n > static_cast<int>(positions.size())) {
            fprintf(stderr, "ERROR: no position %d (the file has %zu)\n", n, positions.size());
            return 1;
        }
    }
    if (listOnly) {
        for (int n : numbers) {
            const BenchPosition& p = positions[n - 1];
            printf("%d|%s|%d|%s|%s\n", n, p.pinned ? "pinned" : "deep", p.depth, p.phase.c_str(), p.fen.c_str());
        }
        return 0;
    }

    RunDirectory directory;
    {
        QuietStdout quiet;
        InitEngine();
    }
    try {
        if (signatureOnly) {
            uint64_t signature = 0;
            for (const BenchPosition& position : positions) {
                if (!position.pinned) continue;
                QuietStdout quiet;
                signature += SearchBenchPosition(position).nodes;
            }
            printf("signature %llu\n", static_cast<unsigned long long>(signature));
            return 0;
        }
        for (int n : numbers) {
            const BenchPosition& position = positions[n - 1];
            const Timing timing = TimePosition(position, minSeconds);
            printf("%d %s %d %u %d %.6f %.0f\n", n, position.pinned ? "pinned" : "deep", position.depth, timing.nodes,
                   timing.repetitions, timing.seconds, timing.nodes * double{1} * timing.repetitions / timing.seconds);
            fflush(stdout);
        }
    } catch (const std::exception& error) {
        fprintf(stderr, "ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
