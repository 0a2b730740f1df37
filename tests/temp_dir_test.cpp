// The temporary directories of the tests go when their owners do, so that test
// runs leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/engine_runner.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Callers read a run's files after it ended, and may start the engine there
// again: the directory lasts as long as the first run's result, whatever
// reuses it.
TEST(TempDir, RunDirectoryGoesWithTheResultThatMadeIt) {
    std::string dir;
    {
        const RunResult first = RunEngine({}, "");
        dir = first.dir;
        ASSERT_TRUE(fs::exists(fs::path(dir) / "random.tab"));
        {
            RunOptions again;
            again.reuseDir = dir;
            const RunResult second = RunEngine({}, "", again);
            EXPECT_EQ(second.exitStatus, 0);
        }
        EXPECT_TRUE(fs::exists(fs::path(dir) / "random.tab")) << "removed by the run that reused it";
    }
    EXPECT_FALSE(fs::exists(dir));
}

// A process-wide directory ends with the static objects at exit; a forked
// death-test child runs those destructors too, and must leave the parent's
// directory alone.
TEST(TempDir, ForkedChildLeavesItsParentsDirectory) {
    static const TempDir shared;
    EXPECT_EXIT(exit(0), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(shared.Path()));
}

}  // namespace
