#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"

namespace {

const std::string features =
    "feature colors=1\nfeature myname=\"Velmora 1.0wb KT by T.Vorlund\"\nfeature time=1\nfeature pause=0\n"
    "feature sigint=0\nfeature sigterm=0\nfeature reuse=0\nfeature done=1\n";

// A console script of {line typed, reply after the prompt}, run without the
// engine ever being to move.
std::pair<std::string, std::string> Script(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string input, output;
    for (const auto& [line, reply] : lines) {
        input += line + "\n";
        output += (line.empty() ? "" : "\n> ") + reply;
    }
    return {input, output};
}

TEST(Protocol, XboardHandshakeWithoutPrompts) {
    RunResult run = RunEngine({}, "xboard\nprotover 2\nnew\nlevel 40 5 0\npost\nhard\n");
    EXPECT_EQ(run.out, DefaultHeader() + NoticeText() + "\n> feature done=0\n" + features + CountersText());
    EXPECT_EQ(run.exitStatus, 0);
}

// What a new user typing at the console sees: a prompt per line, and errors
// that say what was wrong; nothing here changes the position.
TEST(Protocol, ConsoleErrorsLeaveThePositionAlone) {
    const std::string depthError = "ERROR: depth from 0 to 127 expected after 'sd'\n";
    const std::string timeError = "ERROR: time in centiseconds expected after 'time'\n";
    auto [input, output] = Script({
        {"hint", ""},  // unknown commands are ignored before the engine's first move
        {"e2e5", "ERROR: illegal move 'e2-e5'\n"},
        {"E2E4", "ERROR: illegal move 'E2-E4'\n"},
        {"e2e9", ""},  // a 9 or 0 marks it as no move: an unknown command
        {"   ", "ERROR: move required\n"},
        {"new", ""},
        {"   ", ""},  // the empty move right after "new" is absorbed
        {"", ""},     // an empty line gets no prompt
        {"sd", depthError},
        {"sd x", depthError},
        {"sd -1", depthError},
        {"sd 128", depthError},
        {"sd 5 plies", depthError},
        {"sd 5", "\ndepth set to 5\n"},
        {"time", timeError},
        {"time soon", timeError},
        {"undo", "ERROR: no moves to take back\n"},
        {"undo x", "ERROR: no moves to take back\n"},
        {"level 40 5 0", ""},
        {"st 10", ""},
        {"otim 1000", ""},
        {"easy", ""},
        {"random", ""},
        {"computer", ""},
        {"accepted", ""},
        {"result 1-0 {White mates}", ""},
        {"nopost", ""},
        {"post", ""},
        {"force", ""},
        {"e2-e4", "ERROR: illegal move 'e2--e'\n"},
        {"e2e4", ""},
        {"undo x", "ERROR: number of moves expected after 'undo'\n"},
        {"undo", "Undoing move 1. e2-e4 \n"},
        {"quit", TerminatingText()},
    });
    RunResult run = RunEngine({}, input);
    EXPECT_EQ(run.out, DefaultHeader() + NoticeText() + output);
    EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
