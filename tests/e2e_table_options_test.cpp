/*
 * Runs the engine with table options and compares its whole output with text put together from the
 * shared helpers, so a missing, extra or reordered line fails a case. One test covers options that
 * are refused while the command line is read, where the error follows the startup text directly.
 * The other covers bucketed tables that get as far as the settings block and the table line, and
 * then either run to the counters or stop with a size error. Both are table-driven and give the
 * engine empty input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"

namespace {

struct OptionErrorCase {
    std::vector<std::string> args;
    std::string error;
};

// Buckets, policies, verification bits and the statistics line: each error
// ends the program before the settings are printed.
TEST(TableOptions, BadOptionsPrintTheirErrorAndEnd) {
    const std::string bucketNeedsPolicy =
        "ERROR: a bucket needs the scheme '" + SchemesText("', '", "' or '", [](const SchemeInfo& s) {
            return s.bucket;
        }) + "'\n";
    // Built from the scheme list by the same test the engine's rule rests on: a scheme without
    // levels works only in buckets.
    const std::string policyNeedsBucket =
        "ERROR: the schemes '" + SchemesText("', '", "' and '", [](const SchemeInfo& s) { return !s.levels; }) +
        "' need '-bucket 2', '4' or '8'\n";
    // Scheme and bucket are checked against each other only after the last option: in the case
    // with two '-bucket' options the later 1 replaces the 4, which leaves alwaysDepth without a
    // bucket. Scheme names are case-sensitive here, so 'Shallowest' is refused although the
    // settings block prints it that way.
    const OptionErrorCase cases[] = {
        {{"-bucket", "3"}, "ERROR: '1', '2', '4' or '8' expected after '-bucket'\n"},
        {{"-bucket", "16"}, "ERROR: '1', '2', '4' or '8' expected after '-bucket'\n"},
        {{"-bucket"}, "ERROR: '1', '2', '4' or '8' expected after '-bucket'\n"},
        {{"-checkBits", "65"}, "ERROR: number of bits from 0 to 64 expected after '-checkBits'\n"},
        {{"-checkBits", "-1"}, "ERROR: number of bits from 0 to 64 expected after '-checkBits'\n"},
        {{"-ageWeight", "-"}, "ERROR: number expected after '-ageWeight'\n"},
        {{"-tableStats", "2"}, "ERROR: 0 or 1 expected after '-tableStats'\n"},
        {{"-bucket", "4"}, bucketNeedsPolicy},
        {{"-scheme", "deep", "-bucket", "2"}, bucketNeedsPolicy},
        {{"-scheme", "smallest"}, policyNeedsBucket},
        {{"-bucket", "4", "-scheme", "alwaysDepth", "-bucket", "1"}, policyNeedsBucket},
        {{"-scheme", "Shallowest"}, "ERROR: 'new', 'old', 'deep', 'big1' or 'bigAll' expected after '-scheme'\n"
                                    "The schemes are '" + AllSchemesText("', '", "' and '") + "'.\n"},
    };
    for (const auto& c : cases) {
        RunResult run = RunEngine(c.args, "");
        // The lone '-bucket' case has no second argument, hence the size check before args[1].
        EXPECT_EQ(run.out, StartupText() + c.error) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(run.exitStatus, 0);
    }
}

// A bucketed table has no levels; the settings block names the bucket, the
// age weight of the age-weighted policy and the verification bits.
TEST(TableOptions, SettingsBlockShowsTheOrganisation) {
    struct BlockCase {
        std::vector<std::string> args;
        const char* scheme;
        const char* extraLines;
        int nrTtBits;
        // Two to the power of nrTtBits modulo 32: 12 bits give 4096, and 40 bits give 2^8 = 256.
        unsigned long entries;
        const char* ending;  // after the table line; nullptr: accepted
    };
    // The bucket size takes bits from the index, which needs 7. With 8 bits and buckets of 2, 128
    // buckets remain, just enough; 40 bits count as 8, and buckets of 4 leave 64, a 6-bit index.
    const BlockCase cases[] = {
        {{"-bucket", "4", "-scheme", "shallowest", "-ttBits", "12"}, "Shallowest", "Bucket       : 4 entries\n", 12,
         4096, nullptr},
        {{"-scheme", "agedDepth", "-bucket", "8", "-ageWeight", "3", "-checkBits", "20", "-ttBits", "10"}, "AgedDepth",
         "Bucket       : 8 entries\nAgeWeight    : 3\nCheckBits    : 20\n", 10, 1024, nullptr},
        {{"-bucket", "2", "-scheme", "alwaysDepth", "-ttBits", "8"}, "AlwaysDepth", "Bucket       : 2 entries\n", 8,
         256, nullptr},
        // The index of a bucket of 8 in 2^9 entries would have 6 bits.
        {{"-bucket", "8", "-scheme", "smallest", "-ttBits", "9"}, "Smallest", "Bucket       : 8 entries\n", 9, 512,
         "\nERROR: nrTtBits must be at least 7.\n"},
        {{"-bucket", "4", "-scheme", "smallest", "-ttBits", "40"}, "Smallest", "Bucket       : 4 entries\n", 40, 256,
         "\nERROR: nrTtBits modulo 32 must be at least 9.\n"},
    };
    for (const BlockCase& c : cases) {
        RunResult run = RunEngine(c.args, "");
        ChosenValues chosen;
        chosen.nrTtBits = c.nrTtBits;
        // No case passes '-table': choosing a bucket scheme alone must turn the two levels off.
        chosen.twoLevelTable = 0;
        const std::string block = std::string("\nSettings\n--------\nRefutation table   : True\nTransposition table: True\n"
                                              "\nClearing entries with age 181 ply\nKeepmethod   : ") +
                                  c.scheme + "\nTwoLevelTable: False\n" + c.extraLines +
                                  "UseTtValue   : True\nUseTtMove    : True\nuseFlag      : True\ntimeStamp    : True\n";
        std::string expected = StartupText() + ChoosingText(chosen) + block + TableLine(c.entries);
        // A refused size still prints its table line first, so only the ending differs.
        expected += c.ending ? std::string(c.ending) : NoticeText() + CountersText();
        EXPECT_EQ(run.out, expected) << c.scheme;
    }
}

}  // namespace
