// End-to-end runs of the engine binary: a fresh temporary directory per run
// (with a copy of the fixture random.tab unless asked otherwise), standard
// input from a string, standard output captured, and a deadline after which a
// hanging engine is killed and the test fails.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct RunOptions {
    bool copyRandomTab = true;
    // Files to create in the run directory before the start, as {relative path,
    // contents}; folders are created as needed (e.g. {"games/short", "e2e4\n"}).
    std::vector<std::pair<std::string, std::string>> files;
    int timeoutSeconds = 60;
    // An existing directory to run in instead of a fresh one (for a second
    // start in the same place); files and random.tab are then left as they are.
    std::string reuseDir;
    // A limit on the engine's address space in bytes (0: none), to make large
    // allocations fail.
    unsigned long addressSpaceLimit = 0;
    // Standard error is the test's to check (a warning the engine must give);
    // otherwise anything there fails the test.
    bool stderrChecked = false;
};

class TempDir;

struct RunResult {
    std::string out;   // everything the engine wrote to stdout
    std::string err;   // and to stderr
    int exitStatus = -1;  // exit code, or -1 when it did not exit normally
    bool timedOut = false;
    std::string dir;   // the run directory
    // A directory the run made goes with the last copy of its result (callers
    // read its files after the run), unless the test has failed by then: it
    // is kept for inspection and its path written to stderr. A reused
    // directory stays its maker's.
    std::shared_ptr<TempDir> ownedDir;
};

RunResult RunEngine(const std::vector<std::string>& args, const std::string& stdinText,
                    const RunOptions& options = {});

// A running engine for tests that must act while it runs (signals, or input
// sent only after some output appeared).
class EngineProcess {
public:
    EngineProcess(const std::vector<std::string>& args, const RunOptions& options = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void Write(const std::string& text);
    // Reads until `text` has appeared in the output (at or after offset
    // `from`); false at the deadline or when the engine ended first.
    bool WaitForOutput(const std::string& text, int timeoutSeconds = 30, size_t from = 0);
    void Signal(int signalNumber);
    void CloseInput();
    // Closes stdin, collects the rest of the output and the exit status; kills
    // the engine when it has not ended by the deadline.
    RunResult Finish(int timeoutSeconds = 60);
    const std::string& Output() const { return result_.out; }
    const std::string& Dir() const { return result_.dir; }

private:
    // Moves whatever is readable into the result, waiting at most `waitMs`;
    // false once both output pipes are closed.
    bool Pump(int waitMs);

    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool stderrChecked_ = false;
    RunResult result_;
};

// Replaces the fields that change from run to run (elapsed seconds of the
// iteration and thinking lines, nodes per second) by fixed markers: "[ T ]",
// "<T>s" and "<N> n/s". Everything else, node counts included, stays exact.
std::string MaskVaryingFields(const std::string& output);

// Compares the masked output with tests/fixtures/e2e/<name>.out. With the
// environment variable VELMORA_UPDATE_GOLDEN=1 the file is written instead,
// after a change to the search that alters its output on purpose; the
// difference then shows in the version history.
void ExpectGoldenOutput(const std::string& name, const std::string& output);
