/*
 * Runs the engine as a separate process and compares what it prints, its exit status and the
 * random.tab file it leaves behind with what a start and a shutdown should give. Most tests hand
 * over the whole input at once through RunEngine and match the complete output, so an extra or
 * missing line fails them. The interrupt test drives a live EngineProcess instead, because its
 * signals have to fall between particular pieces of output.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unaltered, and the empty braces make the end-of-stream iterator. A
// file that cannot be opened yields an empty string, not an error.
std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(Startup, NoArgumentsAndEmptyInput) {
    RunResult run = RunEngine({}, "");
    EXPECT_EQ(run.out, DefaultHeader() + NoticeText() + CountersText());
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Startup, CreatesRandomTabOnceAndReadsItAfterwards) {
    RunOptions fresh;
    fresh.copyRandomTab = false;
    RunResult first = RunEngine({}, "", fresh);
    EXPECT_EQ(first.out, StartupText(false) + ChoosingText() + DefaultSettingsBlock() + TableLine(131072) +
                             NoticeText() + CountersText());
    fs::path table = fs::path(first.dir) / "random.tab";
    // Stops the test here if the table is absent, since the throwing form of file_size would
    // otherwise raise an exception.
    ASSERT_TRUE(fs::exists(table));
    EXPECT_EQ(fs::file_size(table), 14800u);
    EXPECT_EQ(first.err, "");
    // Taken before the second start, so that a rewrite with newly drawn keys would show up as a
    // difference.
    std::string keys = FileBytes(table);

    RunOptions again;
    again.reuseDir = first.dir;
    RunResult second = RunEngine({}, "", again);
    EXPECT_EQ(second.out, DefaultHeader() + NoticeText() + CountersText());
    EXPECT_EQ(FileBytes(table), keys);  // read, not written again
}

// Keys that cannot be kept are said to be so on standard error; the engine
// starts as usual. A link into a missing folder cannot be written even by
// root, who writes into a read-only folder all the same.
TEST(Startup, KeyFileThatCannotBeWrittenIsWarnedAbout) {
    struct Place {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing; one with captures
        // would not convert.
        void (*prepare)(const fs::path& dir);
    };
    std::vector<Place> places = {
        {"a link into a missing folder",
         [](const fs::path& dir) { fs::create_symlink("missing/random.tab", dir / "random.tab"); }},
    };
    if (geteuid() != 0) {
        places.push_back({"a read-only folder", [](const fs::path& dir) {
                              fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                          }});
    }
    for (const Place& place : places) {
        TempDir dir;
        place.prepare(dir.Path());
        RunOptions options;
        options.reuseDir = dir.Path();
        options.stderrChecked = true;
        const RunResult run = RunEngine({}, "", options);
        // Write permission returns before the checks, as an ordinary user cannot remove entries
        // from a read-only folder.
        fs::permissions(dir.Path(), fs::perms::owner_all);
        EXPECT_EQ(run.out, StartupText(false) + ChoosingText() + DefaultSettingsBlock() + TableLine(131072) +
                               NoticeText() + CountersText())
            << place.what;
        EXPECT_EQ(run.err,
                  "Warning: cannot write 'random.tab' in the current folder: its keys, drawn from the clock, will "
                  "differ at the next start, and so will node counts\n")
            << place.what;
        EXPECT_EQ(run.exitStatus, 0) << place.what;
    }
}

TEST(Startup, QuitEndsAtOnceWithoutCounters) {
    for (const char* command : {"quit\n", "exit\n"}) {
        // The trailing hint must go unanswered: the exact match leaves no room for a reply, nor
        // for the counters that end of input brings.
        RunResult run = RunEngine({}, std::string(command) + "hint\n");
        EXPECT_EQ(run.out, DefaultHeader() + NoticeText() + "\n> " + TerminatingText()) << command;
        EXPECT_EQ(run.exitStatus, 0);
    }
}

// An interrupt, at the prompt and in the middle of a search, changes nothing.
TEST(Startup, InterruptDoesNotStopTheEngine) {
    EngineProcess engine({});
    // Waiting for the notice keeps the first signal from arriving while the process is still
    // starting.
    ASSERT_TRUE(engine.WaitForOutput(NoticeText()));
    engine.Signal(SIGINT);
    engine.Write("xboard\nsd 5\ngo\n");
    // Search output has begun by now, so the next signal comes after go was taken up, not while it
    // is still queued.
    ASSERT_TRUE(engine.WaitForOutput("===================="));
    engine.Signal(SIGINT);
    ASSERT_TRUE(engine.WaitForOutput("move "));
    engine.Signal(SIGINT);
    engine.Write("quit\n");
    RunResult run = engine.Finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("\nmove "), std::string::npos);
    // Ending on the usual closing text shows that quit was still read and obeyed after three
    // interrupts.
    EXPECT_TRUE(run.out.ends_with(TerminatingText())) << run.out;
}

}  // namespace
