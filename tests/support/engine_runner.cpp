/*
 * Runs the engine binary as a child process with its three standard streams on pipes, and reports
 * how it ended. The EngineProcess constructor prepares the directory, forks and executes; Write,
 * WaitForOutput and Finish all read through Pump, which gathers both output streams in the shared
 * result_. Finish comes last and returns a copy of that result; RunEngine chains these steps for a
 * fixed script. The golden comparison works on the captured text alone, after masking its timings.
 */
#include "support/engine_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/engine_setup.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<TempDir> NewRunDir() {
    // The deleter runs when the last RunResult sharing the directory goes, so it sees failures
    // raised by checks made after the run as well. Keep must come before delete, because the
    // destructor removes the folder.
    return std::shared_ptr<TempDir>(new TempDir, [](TempDir* dir) {
        if (testing::Test::HasFailure()) {
            dir->Keep();
            fprintf(stderr, "run directory kept for inspection: %s\n", dir->Path().c_str());
        }
        delete dir;
    });
}

void PrepareDir(const RunOptions& options, RunResult& result) {
    if (!options.reuseDir.empty()) {
        // ownedDir stays empty here, so no copy of the result removes a directory that belongs to
        // the caller.
        result.dir = options.reuseDir;
        return;
    }
    result.ownedDir = NewRunDir();
    result.dir = result.ownedDir->Path();
    if (options.copyRandomTab) fs::copy_file(FixturePath("random.tab"), fs::path(result.dir) / "random.tab");
    for (const auto& [name, contents] : options.files) {
        fs::path path = fs::path(result.dir) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }
}

void MakePipe(int fds[2]) {
    // Close-on-exec drops the original pipe ends when the engine starts. Without it the engine
    // would hold a write end of its own stdin and never see end of input. The dup2 copies don't
    // inherit the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        perror("pipe2");
        abort();
    }
}

using Clock = std::chrono::steady_clock;

// The sanitizer builds' engine runs many times slower than the Release one
// (asserts and the full position check after every move besides the
// sanitizers), so its deadlines stretch: a deadline catches a hanging
// engine, not a slow one.
#if defined(VELMORA_ADDRESS_SANITIZER) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DeadlineScale = 4;
#else
constexpr int DeadlineScale = 1;
#endif

Clock::time_point DeadlineAfter(int seconds) { return Clock::now() + std::chrono::seconds(seconds * DeadlineScale); }

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll takes a negative timeout as waiting without limit; 0 means the
    // deadline has passed.
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

EngineProcess::EngineProcess(const std::vector<std::string>& args, const RunOptions& options)
    : stderrChecked_(options.stderrChecked) {
    PrepareDir(options, result_);
    int in[2], out[2], err[2];
    MakePipe(in);
    MakePipe(out);
    MakePipe(err);

    // Built before the fork because allocating memory isn't async-signal-safe. argv points into
    // these strings, so words must not change afterwards.
    std::vector<std::string> words{VELMORA_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) {
        perror("fork");
        abort();
    }
    if (pid_ == 0) {
        // Child: only async-signal-safe calls until exec.
        if (chdir(result_.dir.c_str()) != 0) _exit(127);
        // Set in the child, so the test process keeps its own limit; the limit survives exec.
        if (options.addressSpaceLimit != 0) {
            const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when exec fails; Finish then reports exit status 127.
        _exit(127);
    }
    // The parent must give up the child's ends. If it kept a write end of stdout or stderr, read
    // would never return 0 and Pump would report an open pipe until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    inFd_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
    // A test may close its end early; the engine's end of the pipe must not kill
    // the test process with SIGPIPE when we write after the engine has gone.
    signal(SIGPIPE, SIG_IGN);
}

EngineProcess::~EngineProcess() {
    // Only a process that Finish hasn't reaped gets here. It is killed and waited for before
    // result_ is destroyed, so the engine is gone before its directory can be removed.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {inFd_, outFd_, errFd_})
        if (fd >= 0) close(fd);
}

bool EngineProcess::Pump(int waitMs) {
    // poll skips negative descriptors, so a stream that is already closed needs no special case.
    // With revents starting at 0, an interrupted poll reads nothing and the caller simply tries
    // again.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno != EINTR) return false;
    std::string* sinks[2] = {&result_.out, &result_.err};
    int* owners[2] = {&outFd_, &errFd_};
    for (int i = 0; i < 2; ++i) {
        if (*owners[i] < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        ssize_t got = read(*owners[i], buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(*owners[i]);
            *owners[i] = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

// Writes in pieces while draining the output, so that a long script cannot
// dead-lock against an engine blocked on a full stdout pipe.
void EngineProcess::Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size() && inFd_ >= 0) {
        pollfd fd{inFd_, POLLOUT, 0};
        if (poll(&fd, 1, 10) > 0) {
            ssize_t put = write(inFd_, text.data() + done, text.size() - done);
            if (put < 0 && errno != EINTR) return;  // the engine has closed its input
            if (put > 0) done += static_cast<size_t>(put);
        }
        Pump(0);
    }
}

bool EngineProcess::WaitForOutput(const std::string& text, int timeoutSeconds, size_t from) {
    auto deadline = DeadlineAfter(timeoutSeconds);
    // Searches everything gathered so far, so text that arrived earlier counts at once. To wait
    // for a new occurrence, pass the current output length as `from`.
    while (result_.out.find(text, from) == std::string::npos) {
        if (MillisecondsLeft(deadline) == 0) return false;
        if (!Pump(MillisecondsLeft(deadline))) return result_.out.find(text, from) != std::string::npos;
    }
    return true;
}

void EngineProcess::Signal(int signalNumber) {
    if (pid_ > 0) kill(pid_, signalNumber);
}

void EngineProcess::CloseInput() {
    if (inFd_ >= 0) close(inFd_);
    inFd_ = -1;
}

RunResult EngineProcess::Finish(int timeoutSeconds) {
    CloseInput();
    auto deadline = DeadlineAfter(timeoutSeconds);
    // Drains before waiting for the exit, because an engine blocked on a full pipe couldn't end.
    // Both loops share one deadline.
    while (MillisecondsLeft(deadline) > 0 && Pump(MillisecondsLeft(deadline))) {
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && MillisecondsLeft(deadline) > 0) usleep(10000);
    if (ended == 0) {
        result_.timedOut = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ADD_FAILURE() << "engine did not end within " << timeoutSeconds * DeadlineScale << " s; output so far:\n" << result_.out;
    } else if (WIFEXITED(status)) {
        result_.exitStatus = WEXITSTATUS(status);
    } else {
        ADD_FAILURE() << "engine killed by signal " << WTERMSIG(status) << "; output so far:\n" << result_.out;
    }
    // Unasked, the engine writes nothing to stderr; anything there is a
    // sanitizer or runtime report.
    if (!stderrChecked_ && !result_.err.empty()) ADD_FAILURE() << "engine wrote to stderr:\n" << result_.err;
    // The process has been reaped and its number may be reused, so Signal and the destructor must
    // no longer send to it.
    pid_ = -1;
    return result_;
}

RunResult RunEngine(const std::vector<std::string>& args, const std::string& stdinText, const RunOptions& options) {
    EngineProcess engine(args, options);
    engine.Write(stdinText);
    return engine.Finish(options.timeoutSeconds);
}

std::string MaskVaryingFields(const std::string& output) {
    static const std::regex iterationTime(R"(\[ \d+\.\d\d \])");
    static const std::regex thinkingTime(R"( *\d+\.\d\ds )");
    static const std::regex speed(R"(\d+ n/s)");
    // For example, "[ 0.05 ]" becomes "[ T ]" and "84210 n/s" becomes "<N> n/s". The thinking time
    // also swallows the spaces before it, so "  9.50s " and " 10.50s " both give "<T>s " although
    // their padding differs.
    std::string masked = std::regex_replace(output, iterationTime, "[ T ]");
    masked = std::regex_replace(masked, thinkingTime, "<T>s ");
    return std::regex_replace(masked, speed, "<N> n/s");
}

void ExpectGoldenOutput(const std::string& name, const std::string& output) {
    fs::path path = fs::path(VELMORA_FIXTURES) / "e2e" / (name + ".out");
    std::string masked = MaskVaryingFields(output);
    const char* update = getenv("VELMORA_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file, and nothing is compared in that run. The masked
    // text is stored, so a later run compares it as it stands.
    if (update != nullptr && std::string(update) == "1") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << masked;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no golden output " << path;
    std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(masked, expected) << "golden output " << path;
}
