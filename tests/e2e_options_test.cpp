#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"

namespace {

struct OptionErrorCase {
    std::vector<std::string> args;
    std::string error;
};

// Each error ends the program before the settings are printed. Its first
// line is the one the engine always printed; a line of help may follow.
TEST(Options, BadOptionsPrintTheirErrorAndEnd) {
    const std::string allSchemes = "The schemes are '" + AllSchemesText("', '", "' and '") + "'.\n";
    const std::string allProtocols = "The protocols are 'winboard', 'standard' and 'uci'.\n";
    const std::string help = " 'velmora -help' lists every option.\n";
    const OptionErrorCase cases[] = {
        {{"-transpos", "2"}, "ERROR: 0 or 1 expected after '-transpos'\n"},
        {{"-refs", "x"}, "ERROR: 0 or 1 expected after '-refs'\n"},
        {{"-ttValue", "01"}, "ERROR: 0 or 1 expected after '-ttValue'\n"},
        {{"-ttMove"}, "ERROR: 0 or 1 expected after '-ttMove'\n"},
        {{"-timeStamp", "-1"}, "ERROR: 0 or 1 expected after '-timeStamp'\n"},
        {{"-flag", "yes"}, "ERROR: 0 or 1 expected after '-flag'\n"},
        {{"-tableStats", "2"}, "ERROR: 0 or 1 expected after '-tableStats'\n"},
        {{"-tableStats"}, "ERROR: 0 or 1 expected after '-tableStats'\n"},
        {{"-test", "-3"}, "ERROR: move number expected after '-test'\n"},
        {{"-test"}, "ERROR: move number expected after '-test'\n"},
        {{"-color", "-white"}, "ERROR: color expected after '-color'\n"},
        {{"-color", "White"}, "ERROR: 'white' or 'black' expected after '-color'\n"},
        {{"-depth", "-3"}, "ERROR: ply number expected after '-depth'\n"},
        {{"-nodes"}, "ERROR: node number expected after '-nodes'\n"},
        {{"-ttBits", "-8"}, "ERROR: number of bits expected after '-ttBits'\n"},
        {{"-keepPly", "-"}, "ERROR: number expected after '-keepPly'\n"},
        {{"-debugDepth", "-2"}, "ERROR: number expected after '-debugDepth'\n"},
        {{"-scheme", "-new"}, "ERROR: string expected after '-scheme'\n" + allSchemes},
        {{"-scheme"}, "ERROR: string expected after '-scheme'\n" + allSchemes},
        {{"-scheme", "fast"}, "ERROR: 'new', 'old', 'deep', 'big1' or 'bigAll' expected after '-scheme'\n" + allSchemes},
        {{"-scheme", "bigall"},
         "ERROR: 'new', 'old', 'deep', 'big1' or 'bigAll' expected after '-scheme'\n" + allSchemes},
        {{"-table", "-2"}, "ERROR: string expected after '-table'\n"},
        {{"-table", "3"}, "ERROR: '1' or '2' expected after '-table'\n"},
        // An unknown option: the nearest known ones, read in any case, with
        // "--", "=value" or no dash, then the pointer to the usage.
        {{"-Depth", "3"}, "ERROR: unknown argument '-Depth'\nDid you mean '-depth'?" + help},
        {{"depth", "3"}, "ERROR: unknown argument 'depth'\nDid you mean '-depth'?" + help},
        {{"-ttbits", "20"}, "ERROR: unknown argument '-ttbits'\nDid you mean '-ttBits'?" + help},
        {{"--ttBits"}, "ERROR: unknown argument '--ttBits'\nDid you mean '-ttBits'?" + help},
        {{"-ttBits=20"}, "ERROR: unknown argument '-ttBits=20'\nDid you mean '-ttBits 20'?" + help},
        {{"--TTMOVE=0", "-depth", "3"}, "ERROR: unknown argument '--TTMOVE=0'\nDid you mean '-ttMove 0'?" + help},
        {{"-tableStat", "1"}, "ERROR: unknown argument '-tableStat'\nDid you mean '-tableStats'?" + help},
        {{"-ref", "1"}, "ERROR: unknown argument '-ref'\nDid you mean '-refs'?" + help},
        {{"-tt", "1"}, "ERROR: unknown argument '-tt'\nDid you mean '-ttBits', '-ttValue' or '-ttMove'?" + help},
        {{"-ttVal", "1"}, "ERROR: unknown argument '-ttVal'\nDid you mean '-ttValue'?" + help},
        {{"-tile", "x"}, "ERROR: unknown argument '-tile'\nDid you mean '-file' or '-time'?" + help},
        {{"-refs", "0", "-bogus"}, "ERROR: unknown argument '-bogus'\n'velmora -help' lists every option.\n"},
        {{"-protocol", "xboard"}, "ERROR: 'winboard' or 'standard' expected after '-protocol'\n" + allProtocols},
        {{"-protocol"}, "ERROR: 'winboard' or 'standard' expected after '-protocol'\n" + allProtocols},
        // An empty word is skipped only where an option name belongs.
        {{"-refs", ""}, "ERROR: 0 or 1 expected after '-refs'\n"},
    };
    for (const auto& c : cases) {
        RunResult run = RunEngine(c.args, "");
        EXPECT_EQ(run.out, StartupText() + c.error) << c.args[0];
        EXPECT_EQ(run.exitStatus, 0);
    }
}

// tourney-manager starts an engine through xboard with an empty word after
// its name; such words stand for no option at all.
TEST(Options, EmptyWordsWhereAnOptionBelongsAreSkipped) {
    // Each row pairs a command line containing empty words with the one it has to behave like.
    const struct {
        std::vector<std::string> args, same;
    } cases[] = {
        {{""}, {}},
        {{"", ""}, {}},
        {{"-refs", "0", ""}, {"-refs", "0"}},
        {{"", "-refs", "0"}, {"-refs", "0"}},
        {{"-protocol", "winboard", ""}, {}},
    };
    for (const auto& c : cases) {
        // The two commands take the run into the protocol loop, so the comparison covers the
        // engine's replies as well as its start-up text.
        const RunResult run = RunEngine(c.args, "xboard\nprotover 2\n");
        EXPECT_EQ(run.out, RunEngine(c.same, "xboard\nprotover 2\n").out) << c.args.size();
        // Equal outputs could also come from two runs that failed alike; this rules that out.
        EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
    }
}

// Gives nearly every setting a value other than its default, so an option that was parsed but not
// applied would show up in the block.
TEST(Options, SettingsBlockShowsChosenValues) {
    RunResult run = RunEngine({"-refs", "0", "-scheme", "deep", "-table", "1", "-ttValue", "0", "-ttMove", "0",
                               "-flag", "0", "-timeStamp", "0", "-keepPly", "9", "-ttBits", "10"},
                              "");
    ChosenValues chosen;
    chosen.ref = chosen.twoLevelTable = chosen.ttValue = chosen.ttMove = chosen.timeStamp = chosen.useFlag = 0;
    // 10 bits make a table of 2^10 = 1024 entries, the number in the table line below. The 9 given
    // to -keepPly is printed as an age of 10 ply.
    chosen.nrTtBits = 10;
    EXPECT_EQ(run.out, StartupText() + ChoosingText(chosen) +
                           "\nSettings\n--------\nRefutation table   : False\nTransposition table: True\n"
                           "\nClearing entries with age 10 ply\nKeepmethod   : Deep\nTwoLevelTable: False\n"
                           "UseTtValue   : False\nUseTtMove    : False\nuseFlag      : False\ntimeStamp    : False\n" +
                           TableLine(1024) + NoticeText() + CountersText());
}

// The on/off options apply in order: -scheme switches the table back on.
TEST(Options, TableSwitchedOffOrOnAgain) {
    ChosenValues off;
    off.transpo = 0;
    // With the table off, the block ends after its second line and no table size follows, because
    // no table is set up.
    std::string offBlock = "\nSettings\n--------\nRefutation table   : True\nTransposition table: False\n";
    EXPECT_EQ(RunEngine({"-transpos", "0"}, "").out,
              StartupText() + ChoosingText(off) + offBlock + NoticeText() + CountersText());
    EXPECT_EQ(RunEngine({"-scheme", "new", "-transpos", "0"}, "").out,
              StartupText() + ChoosingText(off) + offBlock + NoticeText() + CountersText());
    // The same two options the other way round: -scheme comes last and wins, so the output equals
    // that of a run with default settings.
    RunResult on = RunEngine({"-transpos", "0", "-scheme", "bigAll"}, "");
    EXPECT_EQ(on.out, DefaultHeader() + NoticeText() + CountersText());
}

// A table size with the number of bits the engine reports and the number of entries it arrives at,
// which need not agree with the number asked for.
struct TtBitsCase {
    std::vector<std::string> args;
    int printedBits;
    // Two levels are the default; the rows with '-table 1' switch to one.
    int twoLevels;
    unsigned long entries;
    const char* ending;  // after the table line; nullptr: accepted
};

TEST(Options, TableSizeIsCheckedAfterTheTwoLevelAdjustment) {
    // One level needs 7 bits and two levels need 8, so 7 passes or fails depending on -table. The
    // reported number wraps at 256 and the table size at 32: 300 becomes 44, and 44 modulo 32 is
    // 12, giving 2^12 = 4096 entries. In the same way 32 gives 2^0 = 1 entry and 38 gives 2^6 =
    // 64, which is why these two are refused.
    const TtBitsCase cases[] = {
        {{"-ttBits", "7", "-table", "1"}, 7, 0, 128, nullptr},
        {{"-ttBits", "8"}, 8, 1, 256, nullptr},
        {{"-ttBits", "7"}, 7, 1, 128, "\nERROR: nrTtBits must be at least 7.\n"},
        {{"-ttBits", "6", "-table", "1"}, 6, 0, 64, "\nERROR: nrTtBits must be at least 7.\n"},
        {{"-ttBits", "300"}, 44, 1, 4096, nullptr},
        // 32 and 38 stand for tiny tables although the numbers are large.
        {{"-ttBits", "32"}, 32, 1, 1, "\nERROR: nrTtBits modulo 32 must be at least 8.\n"},
        {{"-ttBits", "38", "-table", "1"}, 38, 0, 64, "\nERROR: nrTtBits modulo 32 must be at least 7.\n"},
    };
    for (const auto& c : cases) {
        RunResult run = RunEngine(c.args, "");
        ChosenValues chosen;
        chosen.nrTtBits = c.printedBits;
        chosen.twoLevelTable = c.twoLevels;
        std::string block = DefaultSettingsBlock();
        // 19 is the length of the text being replaced, "TwoLevelTable: True"; both have to change
        // together.
        if (!c.twoLevels) block.replace(block.find("TwoLevelTable: True"), 19, "TwoLevelTable: False");
        std::string expected = StartupText() + ChoosingText(chosen) + block + TableLine(c.entries);
        // A refused size ends the run before the protocol loop, so its error takes the place of
        // both the notice and the counters. The null test comes first because a std::string must
        // not be built from a null pointer.
        expected += c.ending ? std::string(c.ending) : NoticeText() + CountersText();
        EXPECT_EQ(run.out, expected) << c.args[1];
        EXPECT_EQ(run.exitStatus, 0);
    }
}

// The limits line ends the program at once, after the lines of scheme names:
// all of them, those for one or two levels, those for a bucket. "-limits 0"
// changes nothing.
TEST(Options, LimitsLineNamesTheAcceptedRanges) {
    EXPECT_EQ(RunEngine({"-limits", "1", "-ttBits", "12"}, "").out,
              StartupText() +
                  "limits: ttBits_min_1=7 ttBits_min_2=8 ttBits_max=30 entry_bytes=20 depth_max=30 "
                  "nodes_max=4294967294 keepPly_max=65535\n"
                  "schemes: " + AllSchemesText(" ", " ") + "\n" +
                  "level_schemes: " + SchemesText(" ", " ", [](const SchemeInfo& s) { return s.levels; }) + "\n" +
                  "bucket_schemes: " + SchemesText(" ", " ", [](const SchemeInfo& s) { return s.bucket; }) + "\n");
    EXPECT_EQ(RunEngine({"-limits", "0"}, "").out, DefaultHeader() + NoticeText() + CountersText());
    EXPECT_EQ(RunEngine({"-limits", "2"}, "").out, StartupText() + "ERROR: 0 or 1 expected after '-limits'\n");
}

// The schemes line names, in order, the schemes the usage lists for -scheme,
// and the parser takes each of them.
TEST(Options, SchemesLineNamesTheSchemesTheParserAccepts) {
    const std::string out = RunEngine({"-limits", "1"}, "").out;
    const size_t start = out.find("\nschemes: ");
    ASSERT_NE(start, std::string::npos) << out;
    std::istringstream words(out.substr(start + 10, out.find('\n', start + 1) - start - 10));
    std::string schemes;
    for (std::string name; words >> name;) {
        schemes += (schemes.empty() ? "" : "|") + name;
        const RunResult run = RunEngine({"-scheme", name, "-limits", "1"}, "");
        EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << name << ":\n" << run.out;
    }
    const std::string usage = RunEngine({"-help"}, "").out;
    EXPECT_NE(usage.find("  -scheme " + schemes + "\n"), std::string::npos) << schemes << "\n" << usage;
}

// Refused before anything is allocated: the index would not fit the key word.
TEST(Options, TableTooLargeToIndexIsRefused) {
    RunResult run = RunEngine({"-ttBits", "31"}, "");
    ChosenValues chosen;
    chosen.nrTtBits = 31;
    // The byte count needs more than 32 bits: 2^31 entries of 20 bytes are ten times 2^32, which
    // would come out as 0 in a 32-bit product.
    EXPECT_EQ(run.out, StartupText() + ChoosingText(chosen) + DefaultSettingsBlock() +
                           "Initializing transposition table (2147483648 entries * 20) --> 42949672960 bytes\n"
                           "\nERROR: a table of 2^31 entries is too large (at most 2^30).\n");
    EXPECT_EQ(run.exitStatus, 0);
}

// A table the machine cannot give ends the program with the allocation error.
TEST(Options, TableThatCannotBeAllocatedEndsTheProgram) {
#if defined(VELMORA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    RunOptions options;
    // Caps the address space at 1 GiB. The table asks for 2^28 entries of 20 bytes, or 5 GiB, so
    // the allocation fails however much memory the machine has.
    options.addressSpaceLimit = 1ul << 30;
    RunResult run = RunEngine({"-ttBits", "28", "-table", "1"}, "", options);
    ChosenValues chosen;
    chosen.nrTtBits = 28;
    chosen.twoLevelTable = 0;
    std::string block = DefaultSettingsBlock();
    block.replace(block.find("TwoLevelTable: True"), 19, "TwoLevelTable: False");
    // The size is printed before the allocation is tried and its line is still open at that point,
    // so the error follows on the same line.
    EXPECT_EQ(run.out, StartupText() + ChoosingText(chosen) + block +
                           "Initializing transposition table (268435456 entries * 20) --> 5368709120 bytes"
                           "ERROR: malloc van ptr mislukt\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Options, DepthAloneCannotSearchForBlackAtTheStart) {
    // A depth without a colour falls back to Black, but White is to move in the initial position,
    // so the one-shot search is refused. The -1 in the test settings stands for no node limit.
    RunResult run = RunEngine({"-depth", "3"}, "");
    EXPECT_EQ(run.out, DefaultHeader() + "\nChoosing default color BTM\n" + TestSettingsText(3, "BTM", -1) +
                           "ERROR: cannot search for 'BTM'\n");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Options, NodeLimitWithoutDepthSearchesToMaxDepthSilently) {
    RunResult run = RunEngine({"-nodes", "500"}, "");
    // 30 is the greatest depth, the depth_max of the limits line. Only the colour is announced as
    // a default; the depth is filled in without a line of its own.
    EXPECT_EQ(run.out, DefaultHeader() + "\nChoosing default color BTM\n" + TestSettingsText(30, "BTM", 500) +
                           "ERROR: cannot search for 'BTM'\n");
}

TEST(Options, DefaultDepthIsSevenWithoutNodeLimit) {
    // With the colour given it is the depth that gets announced. Black cannot search here either,
    // which keeps the run short and its output fixed.
    RunResult run = RunEngine({"-color", "black"}, "");
    EXPECT_EQ(run.out, DefaultHeader() + "\nChoosing default depth 7\n" + TestSettingsText(7, "BTM", -1) +
                           "ERROR: cannot search for 'BTM'\n");
}

// A one-shot search: settings, test settings, the search's own lines (golden,
// with times masked; node counts are fixed by the fixture keys), the move.
TEST(Options, DepthThreeForWhiteSearchesOnce) {
    RunResult run = RunEngine({"-depth", "3", "-color", "white"}, "");
    std::string head = DefaultHeader() + "\n" + TestSettingsText(3, "WTM", -1);
    // The head, the ending and the missing prompt are checked separately before the golden
    // comparison, so a failure shows which part of the run went wrong.
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_TRUE(run.out.ends_with("\nMy move:  d2-d4 \n" + CountersText())) << run.out;
    EXPECT_EQ(run.out.find("\n> "), std::string::npos);  // no protocol loop
    ExpectGoldenOutput("depth3_white", run.out);
    EXPECT_EQ(run.exitStatus, 0);
}

// 200 would be -56 as a signed byte; it is searched as MaxDepth, here cut
// short by the node limit, and the test settings still show what was asked.
TEST(Options, DepthAboveTheByteRangeIsSearchedAsMaxDepth) {
    RunResult run = RunEngine({"-depth", "200", "-nodes", "3000", "-color", "white"}, "");
    EXPECT_NE(run.out.find(TestSettingsText(200, "WTM", 3000)), std::string::npos);
    EXPECT_NE(run.out.find("====================[ "), std::string::npos);
    // Looks for the thinking line of depth 5, which the search has to reach within its 3000 nodes.
    EXPECT_NE(run.out.find("\n 5 "), std::string::npos);  // deepened to five plies at least
    EXPECT_TRUE(run.out.ends_with(CountersText())) << run.out;
    EXPECT_NE(run.out.find("\nMy move: "), std::string::npos);
}

TEST(Options, TimeIsReportedAndMeansAOneShotSearch) {
    RunResult run = RunEngine({"-time", "5", "-depth", "1", "-color", "white"}, "");
    // The notice about -time comes ahead of the chosen values because it is printed while the
    // options are still being parsed. Apart from that, the option makes the engine search once
    // instead of entering the protocol loop.
    std::string head = StartupText() + "Sorry, option '-time' is not yet implemented\n" + ChoosingText() +
                       DefaultSettingsBlock() + TableLine(131072) + "\n" + TestSettingsText(1, "WTM", -1);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_NE(run.out.find("\nMy move: "), std::string::npos);
    EXPECT_TRUE(run.out.ends_with(CountersText()));
}

// Depth 0 is a capture search only: one thinking line and no move.
TEST(Options, DepthZeroOffersNoMove) {
    RunResult run = RunEngine({"-depth", "0", "-color", "white"}, "");
    // The time is replaced by a placeholder before comparing, so the rest of the output can be
    // matched exactly.
    EXPECT_EQ(MaskVaryingFields(run.out), DefaultHeader() + "\n" + TestSettingsText(0, "WTM", -1) +
                                              "\n 0  0.000<T>s  1 \n" + CountersText());
}

// The usage comes before the banner, so nothing else is printed and no
// random.tab is written; it ends with the pointer to the manual.
TEST(Options, HelpPrintsTheUsageAloneAndSucceeds) {
    // The third row shows that help also works behind other options, whose settings are then not
    // printed.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-help"}, {"--help"}, {"-ttBits", "12", "--help"}}) {
        RunOptions noKeys;
        // The run directory starts without a key file, so finding one at the end would mean that
        // the engine had got as far as creating it.
        noKeys.copyRandomTab = false;
        const RunResult run = RunEngine(args, "", noKeys);
        EXPECT_EQ(run.exitStatus, 0) << args.back();
        EXPECT_EQ(run.out.rfind("usage: velmora [option argument]...\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("\nThe manual page tells more: man velmora\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Velmora chess engine"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(run.dir + "/random.tab")) << args.back();
    }
}

// The options the usage lists, in order.
std::vector<std::string> UsageOptions() {
    const RunResult run = RunEngine({"-help"}, "");
    std::vector<std::string> names;
    // An option line starts with exactly two spaces, a dash and letters, followed by a space.
    // Lines that do not fit, such as the usage heading, are passed over, so a change in the
    // indentation of the help text has to be made here too.
    const std::regex optionLine("^  (-[A-Za-z]+) ");
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, optionLine)) names.push_back(match[1]);
    }
    return names;
}

// The usage, the option parser and the manual page name the same options:
// each listed option is accepted (the -limits 1 behind it ends the run before
// anything is searched), a name not listed is refused, and the manual's
// OPTIONS section documents exactly the listed ones.
TEST(Options, UsageListsExactlyTheOptionsTheParserAcceptsAndTheManualDocuments) {
    const std::vector<std::string> listed = UsageOptions();
    // With an empty list the loop below would pass without having tried a single option.
    ASSERT_FALSE(listed.empty());
    for (const std::string& name : listed) {
        // The value 1 does not suit every option, and some may answer with an error about it. That
        // does not matter here: only the complaint about an unknown name would mean that usage and
        // parser disagree.
        const RunResult run = RunEngine({name, "1", "-limits", "1"}, "");
        EXPECT_EQ(run.out.find("ERROR: unknown argument"), std::string::npos) << name << ":\n" << run.out;
    }
    // Near misses: one has an extra character behind a valid name, the other two differ from valid
    // names only in case.
    for (const char* unlisted : {"-help2", "-ttbits", "-Test"})
        EXPECT_NE(RunEngine({unlisted, "1"}, "").out.find(std::string("ERROR: unknown argument '") + unlisted + "'"),
                  std::string::npos)
            << unlisted;

    std::ifstream manual(std::string(VELMORA_SOURCE_DIR) + "/docs/velmora.6");
    ASSERT_TRUE(manual) << "docs/velmora.6";
    std::set<std::string> documented;
    bool inOptions = false;
    // Matches the manual's entry lines, the macro .B or .BI followed by an option whose dash is
    // escaped with a backslash. An entry written with another macro would not be found, and the
    // comparison at the end would then fail.
    const std::regex optionEntry(R"(^\.BI? \\(-[A-Za-z]+))");
    for (std::string line; std::getline(manual, line);) {
        // Each section heading sets the flag anew, so options mentioned in bold in other sections
        // are not counted. The heading has to match exactly, without trailing blanks.
        if (line.rfind(".SH ", 0) == 0) inOptions = line == ".SH OPTIONS";
        std::smatch match;
        if (inOptions && std::regex_search(line, match, optionEntry)) documented.insert("-" + match[1].str().substr(1));
    }
    // Compared as sets, so order and repeated entries do not matter, but a name present on one
    // side alone fails the test.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), documented);
}

}  // namespace
