#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"

namespace {

constexpr int DefaultSearchDepthForTests = 6;  // a fresh process's depth before sd or time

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

// Output from the start of a run with -file up to the protocol's first
// prompt, after a successful load.
std::string AfterLoadProtocol() {
    return StartupText() + "\nGame loaded\n" + ChoosingText() + DefaultSettingsBlock() + TableLine(131072) +
           NoticeText() + "\n> feature done=0\n";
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
        {"st", "ERROR: seconds expected after 'st'\n"},
        {"st 1:30", "ERROR: seconds expected after 'st'\n"},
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

RunResult RunWithGame(const std::string& contents, const std::string& input) {
    RunOptions options;
    options.files = {{"games/game", contents}};
    return RunEngine({"-file", "game"}, input, options);
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The text between the n-th "move " line (counted from 0) and the one
// before it: one search with its announcement.
std::string NthSearch(const std::string& output, int n) {
    size_t begin = 0;
    for (int i = 0; i < n; ++i) begin = output.find("\nmove ", begin) + 1;
    size_t end = output.find("\nmove ", begin);
    return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A GUI session with the engine as Black: handshake, depth, the opponent's
// moves and the engine's replies, a take-back, force and go, an unknown
// command once the engine has moved, and quit (no counter lines).
TEST(Protocol, ScriptedGame) {
    RunResult run = RunEngine({}, "xboard\nprotover 2\nnew\nsd 2\ne2e4\nd2d4\nundo 2\nforce\ng1f3\ngo\nhint\nquit\n");
    EXPECT_NE(run.out.find("\n> feature done=0\n" + features + "\ndepth set to 2\n"), std::string::npos);
    EXPECT_EQ(CountOf(run.out, "\nmove "), 3);
    EXPECT_NE(run.out.find("\nmove  d5-e4 \nUndoing move 2... d5-e4 \nUndoing move 2. d2-d4 \n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\nmove  d5-e4 \nError (unknown command): hint\n" + TerminatingText())) << run.out;
    EXPECT_EQ(run.out.find("Allocated"), std::string::npos);
    EXPECT_EQ(CountOf(NthSearch(run.out, 1), "====================["), 2);  // two iterations: sd 2
    ExpectGoldenOutput("scripted_game", run.out);
    EXPECT_EQ(run.exitStatus, 0);
}

// The first clock of 300 s gives depth 8 early in the game, a later clock of
// one second depth 5 (base 4, plus one for the early moves of a short
// control); only the first "time" prints the control.
TEST(Protocol, ClockChoosesTheDepth) {
    RunResult run = RunWithGame("Ke1 e2\nKe8\nWTM\n", "xboard\nnew\ntime 30000\ne2e4\ntime 100\ne4e5\n");
    EXPECT_EQ(CountOf(run.out, "\n[Velmora] time per control = 30000 (ms)\n"), 1);
    EXPECT_EQ(CountOf(run.out, "time per control"), 1);
    EXPECT_EQ(CountOf(NthSearch(run.out, 0), "====================["), 8);
    EXPECT_EQ(CountOf(NthSearch(run.out, 1), "====================["), 5);
    EXPECT_EQ(CountOf(run.out, "\nmove "), 2);
    EXPECT_TRUE(run.out.ends_with(CountersText()));
}

// The engine's own castling is announced as 0-0 / 0-0-0 (here each is the
// only mate in one) and recorded so.
TEST(Protocol, EngineCastlesBothWays) {
    const struct {
        const char* game;
        const char* text;
    } cases[] = {
        {"Ke1 Rh1 Nc3\nKf3 e3 e4 f4 g4 g3\nWTM WS\n", "  0-0  "},
        {"Ke1 Ra1 Ng3\nKd3 c3 c4 d4 e4 e3\nWTM WL\n", " 0-0-0 "},
    };
    for (const auto& c : cases) {
        RunResult run = RunWithGame(c.game, "xboard\nsd 2\ngo\nforce\nundo\n");
        std::string text = c.text;
        EXPECT_NE(run.out.find("--> Shortest mate found, stop searching\n"), std::string::npos);
        EXPECT_TRUE(run.out.ends_with("\nmove " + text + "\nUndoing move 1." + text + "\n" + CountersText()))
            << run.out;
    }
}

// The opponent's castling typed as a king move, outside force mode (the
// engine answers) and in force mode, where the engine side's own castling
// becomes 0-0 or 0-0-0.
TEST(Protocol, TypedCastlingInAndOutOfForceMode) {
    const std::string game = "Ke1 Rh1 Ra1 e2 f2\nKe8 Rh8 Ra8 e7 f7\nWTM WS WL BS BL\n";
    for (const char* move : {"e1g1", "e1c1"}) {
        RunResult run = RunWithGame(game, std::string("xboard\nsd 1\n") + move + "\nforce\nundo 2\n");
        std::string recorded = std::string(move) == "e1g1" ? " e1-g1 " : " e1-c1 ";
        EXPECT_EQ(CountOf(run.out, "\nmove "), 1);
        EXPECT_TRUE(run.out.ends_with("\nUndoing move 1." + recorded + "\n" + CountersText())) << run.out;
    }
    RunResult forced = RunWithGame(game, "xboard\nforce\ne1g1\ne8c8\nundo 2\ne1c1\ne8g8\nundo 2\n");
    EXPECT_EQ(forced.out, AfterLoadProtocol() +
                              "Undoing move 1... 0-0-0 \nUndoing move 1. e1-g1 \n"
                              "Undoing move 1...  0-0  \nUndoing move 1. e1-c1 \n" + CountersText());
}

TEST(Protocol, PromotionTypedWithItsPiece) {
    RunResult run = RunWithGame("Ke1 e7\nKa8 h7\nWTM\n", "xboard\nsd 1\ne7e8q\nforce\nundo 2\n");
    // The new queen checks along the eighth rank; the king must step off it.
    bool escaped = run.out.find("\nmove  a8-a7 \n") != std::string::npos ||
                   run.out.find("\nmove  a8-b7 \n") != std::string::npos;
    EXPECT_TRUE(escaped) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nUndoing move 1. e7-e8 \n" + CountersText())) << run.out;
}

// A GUI's "retract move" takes back the opponent's move and the engine's
// reply, and the engine waits for the next move.
TEST(Protocol, RemoveTakesBackTwoPlies) {
    RunResult run = RunEngine({}, "xboard\nsd 1\nnopost\ne2e4\nremove\n");
    EXPECT_EQ(CountOf(run.out, "\nmove "), 1) << run.out;
    EXPECT_NE(run.out.find("\nUndoing move 1... "), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nUndoing move 1. e2-e4 \n" + CountersText())) << run.out;
}

// Underpromotions cross the protocol with their piece letter both ways: the
// engine names its knight fork, and a GUI's knight is played as a knight.
TEST(Protocol, UnderpromotionKeepsItsPiece) {
    RunResult own = RunWithGame("Ka2 d7\nKe6 Qb7\nWTM\n", "xboard\nsd 4\nnopost\ngo\n");
    EXPECT_NE(own.out.find("\nmove  d7-d8n\n"), std::string::npos) << own.out;
    RunResult typed = RunWithGame("Ke1 e7\nKa8 h7\nWTM\n", "xboard\nforce\ne7e8n\nh7h6\ne8d6\nundo 3\n");
    EXPECT_TRUE(typed.out.ends_with("Undoing move 2. e8-d6 \nUndoing move 1... h7-h6 \nUndoing move 1. e7-e8 \n" +
                                    CountersText()))
        << typed.out;
}

// A mated engine side: the search reports the mate and offers no move; it is
// not repeated until something it depends on changes (here the depth).
TEST(Protocol, NoMoveIsNotSearchedAgainUntilSomethingChanges) {
    RunResult run = RunWithGame("Kg6 Qg7\nKh8\nBTM\n", "post\nsd 3\nwhite\nquit\n");
    const std::string mate = "[0 positions remaining in transposition table]\n\n[Velmora] Mate\ncomputer mates\n";
    EXPECT_TRUE(run.out.ends_with(NoticeText() + mate + "\n> \n> \ndepth set to 3\n" + mate + "\n> \n> " +
                                  TerminatingText()))
        << run.out;
}

// A search after one that found the game over starts unstopped: the engine
// mated (a take-back) or stalemated (an undo) searches its next move to the
// depth.
TEST(Protocol, ASearchAfterTheGameEndedDeepens) {
    const struct {
        const char* game;
        const char* input;
        const char* ended;
    } cases[] = {
        {nullptr, "xboard\nforce\nf2f3\ne7e5\ng2g4\nd8h4\nsd 3\ngo\nforce\nremove\ngo\nquit\n", "computer mates\n"},
        {"Kh1 Qc5\nKa8\nWTM\n", "xboard\nforce\nc5b6\nsd 3\ngo\nforce\nundo\ngo\nquit\n", "game is a draw\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult run = c.game == nullptr ? RunEngine({}, c.input) : RunWithGame(c.game, c.input);
        const size_t ended = run.out.find(c.ended);
        ASSERT_NE(ended, std::string::npos) << run.out;
        const std::string next = run.out.substr(ended);
        EXPECT_EQ(CountOf(next, "====================["), 3) << next;
        EXPECT_EQ(CountOf(next, "\nmove "), 1) << next;
    }
}

// Depth 0 is a capture search without a move; the same depth again does not
// restart it, a new depth does.
TEST(Protocol, DepthZeroOffersNoMove) {
    RunResult run = RunEngine({}, "xboard\nsd 0\ngo\npost\nsd 0\nsd 1\nforce\nundo\nquit\n");
    std::string masked = MaskVaryingFields(run.out);
    std::string expected = "\n> feature done=0\n\ndepth set to 0\n\n 0  0.000<T>s  1 \n\ndepth set to 0\n\ndepth set to 1\n";
    EXPECT_NE(masked.find(expected), std::string::npos) << masked;
    EXPECT_EQ(CountOf(run.out, "\nmove "), 1);
    EXPECT_TRUE(run.out.ends_with("\nmove  d2-d4 \nUndoing move 1. d2-d4 \n" + TerminatingText())) << run.out;
}

// Typed at a console: prompts after every line, the engine's reply, errors.
TEST(Protocol, ConsoleGame) {
    RunResult run = RunEngine({}, "sd 2\ne2e4\ne7e5\nhint\nd2d4\nquit\n");
    EXPECT_NE(run.out.find(NoticeText() + "\n> \ndepth set to 2\n\n> "), std::string::npos);
    EXPECT_NE(run.out.find("\nmove  d7-d5 \n\n> ERROR: illegal move 'e7-e5'\n\n> Error (unknown command): hint\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(CountOf(run.out, "\nmove "), 2);
    ExpectGoldenOutput("console_game", run.out);
}

// Input of every kind, typed moves good and bad among commands and noise,
// from a fixed seed: the engine must neither crash nor hang, and keeps its
// move lists and lines balanced.
TEST(Protocol, RandomInputIsSurvived) {
    std::mt19937 random(20261222);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* commands[] = {"undo", "undo 3", "undo x", "force", "go", "new", "white", "black", "sd 1",
                              "sd 2", "sd 0", "sd 300", "time 50", "time -5", "time", "post", "nopost",
                              "result *", "?", "st 5", "otim 1", "", "   ", "protover", "e1g1", "e8c8"};
    std::string input = "xboard\nsd 1\n";
    for (int i = 0; i < 400; ++i) {
        switch (pick(4)) {
            case 0:
                input += commands[pick(static_cast<int>(std::size(commands)))];
                break;
            case 1:
            case 2: {  // a move-like text: squares, maybe a piece, maybe a dash
                input += static_cast<char>('a' + pick(8));
                input += static_cast<char>('1' + pick(8));
                if (pick(4) == 0) input += '-';
                input += static_cast<char>('a' + pick(8));
                input += static_cast<char>('1' + pick(8));
                if (pick(6) == 0) input += "qrbn"[pick(4)];
                break;
            }
            default:  // noise, now and then longer than a line
                for (int n = pick(pick(10) == 0 ? 600 : 12); n > 0; --n) input += static_cast<char>(1 + pick(126));
                break;
        }
        input += '\n';
    }
    RunResult run = RunEngine({}, input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GT(CountOf(run.out, "\nmove "), 5);  // the engine did play along
    EXPECT_TRUE(run.out.ends_with(CountersText()) || run.out.ends_with(TerminatingText())) << run.out;
}

// Before any "sd" or "time" the engine searches six plies.
TEST(Protocol, DefaultDepthIsSix) {
    RunResult run = RunEngine({}, "xboard\ne2e4\n");
    EXPECT_EQ(CountOf(NthSearch(run.out, 0), "====================["), 6);
    EXPECT_EQ(CountOf(run.out, "\nmove "), 1);
}

// A lone king that sees itself mated: the first two moves are sent, the
// third losing search ends the game with "resign" and the counter lines. The
// White king walks instead of shuffling, so no position repeats into a draw.
TEST(Protocol, ResignsAfterThreeLostSearches) {
    RunResult run = RunWithGame("Ka1 Qa7 Rb6\nKe8\nBTM\n", "xboard\nsd 3\na1b1\nb1c1\nc1d1\nd1e1\n");
    EXPECT_EQ(CountOf(run.out, "\nmove "), 2);
    EXPECT_EQ(CountOf(run.out, "--> Best value loses, stop searching\n"), 3);
    EXPECT_TRUE(run.out.ends_with("\nresign\n" + CountersText())) << run.out;
    EXPECT_EQ(run.exitStatus, 0);
}

// "new" starts a fresh game: the initial position with an empty record (so
// the first undo takes back only the new game's move), an empty table and
// the depth of a fresh process.
TEST(Protocol, NewStartsAFreshGame) {
    RunResult run = RunEngine({}, "xboard\nsd 2\ne2e4\nd2d4\nnew\nforce\ne2e4\nundo\nundo\ngo\nquit\n");
    EXPECT_EQ(CountOf(run.out, "\nmove "), 3) << run.out;
    EXPECT_NE(run.out.find("\nUndoing move 1. e2-e4 \nERROR: no moves to take back\n"), std::string::npos) << run.out;
    const std::string last = run.out.substr(run.out.rfind("\nERROR: no moves to take back\n"));
    EXPECT_NE(last.find("[0 positions remaining in transposition table]"), std::string::npos) << last;
    EXPECT_EQ(CountOf(last, "====================["), DefaultSearchDepthForTests);
}

// After "result" the game is over: no side the engine is given makes it move
// again until "go" (or "new").
TEST(Protocol, NoMoveAfterResultUntilGo) {
    RunResult run = RunEngine({}, "xboard\nsd 1\ngo\nresult 1-0 {Black resigns}\nwhite\nblack\nhint\ngo\nquit\n");
    EXPECT_EQ(CountOf(run.out, "\nmove "), 2) << run.out;
    const size_t result = run.out.find("\nmove ");
    const size_t hint = run.out.find("Error (unknown command): hint\n");
    ASSERT_NE(hint, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\nmove ", result + 1), run.out.find("\nmove ", hint)) << run.out;
}

// "edit" as xboard and pychess send it: the board cleared by "#", pieces by
// letter and square, "c" for the other colour, "." to set it up with the
// side to move kept and castling where king and rook stand at home. A
// position the game file's checks refuse leaves the old game as it was.
TEST(Protocol, EditSetsUpThePositionOrKeepsTheOldOne) {
    const std::string edit = "edit\n#\nKe1\nRh1\nPe4\nc\nKe8\nPa7\n.\n";
    RunResult run = RunEngine({}, "xboard\nforce\n" + edit + "d2d4\ne1g1\na7a5\nundo 2\nundo\nquit\n");
    EXPECT_NE(run.out.find("ERROR: illegal move 'd2-d4'\nUndoing move 1... a7-a5 \nUndoing move 1. e1-g1 \n"
                           "ERROR: no moves to take back\n"),
              std::string::npos)
        << run.out;
    const struct {
        const char* pieces;
        const char* reason;
    } refused[] = {
        {"Ke1\n", "ERROR: Black has no king\n"},
        {"Ke1\nPe8\nc\nKa8\n", "ERROR: pawn on its first or last rank in piece 'wPe8'\n"},
        {"Ke1\nc\nKe2\n", "ERROR: the side not to move is in check\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.pieces);
        RunResult kept = RunEngine({}, std::string("xboard\nforce\ne2e4\nedit\n#\n") + c.pieces +
                                           ".\ne7e5\nundo 2\nquit\n");
        EXPECT_NE(kept.out.find(std::string(c.reason) + "ERROR: position refused, the previous one is kept\n"
                                "Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n"),
                  std::string::npos)
            << kept.out;
    }
}

}  // namespace
