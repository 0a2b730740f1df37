/*
 * Runs the engine as a program on game files and compares its complete output, since a loaded game
 * can be seen only from outside. LoadAndProbe supplies the file and the protocol commands;
 * AfterLoad places the loader's text among the start-up and settings texts, and the protocol
 * loop's text and the closing counters follow. The usual probe is undo: the moves it takes back
 * reveal what was recorded, and its refusal shows that no move was. The cases go from accepted
 * files through refused files and names to pieces left out and overlong games.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_texts.h"
#include "support/engine_runner.h"

namespace {

// Output after the start-up lines of a run with -file and default settings,
// up to the protocol notice.
std::string AfterLoad(const std::string& loadOutput) {
    // The loader speaks before the settings are chosen and printed, so its text directly follows
    // the start-up lines.
    return StartupText() + loadOutput + ChoosingText() + DefaultSettingsBlock() + TableLine(131072) + NoticeText();
}

// The engine looks for the name below games/, so the file is stored as games/game while -file gets
// just "game".
RunResult LoadAndProbe(const std::string& contents, const std::string& input) {
    RunOptions options;
    options.files = {{"games/game", contents}};
    return RunEngine({"-file", "game"}, input, options);
}

// One file, its commands and the output they lead to. loopOutput holds one "> " prompt for each
// command line: force, e1g1, e8g8 and undo 9 give four.
struct LoadCase {
    const char* name;
    std::string contents;
    std::string input;        // protocol commands after loading
    std::string loadOutput;   // from the loader, after the blank line of clearing the board
    std::string loopOutput;   // from the protocol loop
};

// Loaded games are checked by taking their moves back: the take-back report
// shows move numbers, sides and texts of the game record.
TEST(GameFile, LoadsMovesWithAndWithoutSetup) {
    // Moves are taken back from the newest to the oldest, with three points marking Black's. undo
    // 9 asks for more than the four plies on record and stops at the start.
    const std::string fourPlies =
        "Undoing move 2... b8-c6 \nUndoing move 2. g1-f3 \nUndoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n";
    // Where moves are typed, force keeps the engine from answering them. The word "1..." does not
    // pass as a move number: what remains of it is reported as '..-' and loading goes on, so g8f6
    // is still move 2 of Black. The set-up cases prove their castling rights by castling, and d4e3
    // proves the en-passant square.
    const LoadCase cases[] = {
        {"move numbers", "1. e2e4 e7e5 2. g1f3 b8c6\n", "undo 9\n", "Game loaded\n", "\n> " + fourPlies},
        {"numbers joined to moves", "1.e2e4 e7e5 2.g1f3 b8c6\n", "undo 9\n", "Game loaded\n", "\n> " + fourPlies},
        {"long first word", "e2e4 e7e5\ng1f3 b8c6\n", "undo 9\n", "Game loaded\n", "\n> " + fourPlies},
        {"dashes and tabs", "e2-e4\te7-e5\n\tg1-f3  b8-c6\n", "undo 9\n", "Game loaded\n", "\n> " + fourPlies},
        {"no line end at the end", "1. e2e4 e7e5 2. g1f3 b8c6", "undo 9\n", "Game loaded\n", "\n> " + fourPlies},
        {"windows line ends", "1. e2e4 e7e5\r\n2. g1f3 b8c6\r\n", "undo 9\n", "Game loaded\n", "\n> " + fourPlies},
        {"comments", "% a game\n   % indented comment\n1. e2e4 e7e5\n%between\n2. g1f3 b8c6\n% end\n", "undo 9\n",
         "Game loaded\n", "\n> " + fourPlies},
        {"three points", "1. e2e4 1... e7e5 2. g1f3 g8f6\n", "force\nundo 1\n",
         "ERROR: illegal move '..-'\nGame loaded\n", "\n> \n> Undoing move 2... g8-f6 \n"},
        {"illegal move skipped", "e2e4 e2e4 e7e5\n", "undo 9\n", "ERROR: illegal move 'e2-e4'\nGame loaded\n",
         "\n> Undoing move 1... e7-e5 \nUndoing move 1. e2-e4 \n"},
        {"line longer than 255", "1. e2e4 e7e5\n" + std::string(300, ' ') + "g1f3 b8c6\n", "undo 9\n",
         "Game loaded\n", "\n> " + fourPlies},
        {"castling both sides from a set-up", "Ke1 Rh1 Ra1 e2 f2\n% black\nKe8 Rh8 e7\nWTM WS WL BS\ne2e4 e7e5\n",
         "force\ne1g1\ne8g8\nundo 9\n", "Game loaded\n",
         "\n> \n> \n> \n> Undoing move 2...  0-0  \nUndoing move 2. e1-g1 \nUndoing move 1... e7-e5 \n"
         "Undoing move 1. e2-e4 \n"},
        {"black to move with en passant and a long right", "Ke1 Ra1 e4\nKe8 d4\nBTM e3 WL\nd4e3\n",
         "force\ne1c1\nundo 2\n", "Game loaded\n",
         "\n> \n> \n> Undoing move 2. e1-c1 \nUndoing move 1... d4-e3 \n"},
        {"set-up without moves", "Ke1 e2\nKe8\nWTM\n", "undo\n", "Game loaded\n",
         "\n> ERROR: no moves to take back\n"},
    };
    for (const auto& c : cases) {
        RunResult run = LoadAndProbe(c.contents, c.input);
        EXPECT_EQ(run.out, AfterLoad("\n" + c.loadOutput) + c.loopOutput + CountersText()) << c.name;
    }
}

// A set-up that cannot be honoured leaves the initial position: White to move
// at ply 0, so the engine (Black) waits and nothing can be taken back.
TEST(GameFile, FailedLoadsLeaveTheInitialPosition) {
    // Place matters in the third line: the colour must start it, so " WTM" gives an empty word,
    // and WX is read as an en-passant square right after the colour but as a castling right after
    // WS. With Black to move, e3 needs a white pawn on e4 and an empty e2. In the last case the
    // rook on e8, the bishop on b4 and the knight on d3 attack e1.
    const struct {
        const char* contents;
        const char* error;
    } cases[] = {
        {"", "ERROR: file too small\n"},
        {"% only a comment\n", "ERROR: file too small\n"},
        {"Ke1\nKe8\n", "ERROR: file too small\n"},
        {"Ke1\nKe8\nWTM XS\n", "ERROR: unknown color in 'XS'\n"},
        {"Ke1\nKe8\nwtm\n", "ERROR: unknown color in 'wtm'\n"},
        {"Ke1\nKe8\n WTM\n", "ERROR: unknown color in ''\n"},
        {"Ke1 Rh1\nKe8\nWTM WS WX\n", "ERROR: unknown castling in 'WX'\n"},
        {"Ke1 Rh1\nKe8\nWTM WX\n", "ERROR: impossible en-passant square in 'WX'\n"},
        {"Ke1 Rh1\nKe8\nWTM WS Q\n", "ERROR: unknown color in 'Q'\n"},
        // Castling rights need king and rook at home; en passant a double step.
        {"Ke1 Qd1 e2\nKe8 e7\nWTM WS BS\n", "ERROR: castling without king and rook on their squares in 'WS'\n"},
        {"Ke2 Rh1\nKe8\nWTM WS\n", "ERROR: castling without king and rook on their squares in 'WS'\n"},
        {"Ke1 Rh1\nKe8 Ra8\nWTM WS BS\n", "ERROR: castling without king and rook on their squares in 'BS'\n"},
        {"Ke1 e4\nKe8\nBTM e6\n", "ERROR: impossible en-passant square in 'e6'\n"},
        {"Ke1 e4\nKe8\nBTM d3\n", "ERROR: impossible en-passant square in 'd3'\n"},
        {"Ke1 e4\nKe8\nWTM e3\n", "ERROR: impossible en-passant square in 'e3'\n"},
        {"Ke1 e4 e2\nKe8\nBTM e3\n", "ERROR: impossible en-passant square in 'e3'\n"},
        {"Ke1\nKe8\nWTM x9\n", "ERROR: impossible en-passant square in 'x9'\n"},
        {"Ke1\nKe8\nWTM e\n", "ERROR: impossible en-passant square in 'e'\n"},
        // The position itself must be playable.
        {"Ke1 e2\ne7\nWTM\n", "ERROR: Black has no king\n"},
        {"e2\nKe8\nBTM\n", "ERROR: White has no king\n"},
        {"Ke1 Qe7\nKe8\nWTM\n", "ERROR: the side not to move is in check\n"},
        {"Ke1\nKa8 Re8 Bb4 Nd3\nWTM\n", "ERROR: the side to move is in check 3 times\n"},
    };
    for (const auto& c : cases) {
        RunResult run = LoadAndProbe(c.contents, "undo\n");
        // A refusal is followed by an empty line, which "Game loaded" does not have.
        EXPECT_EQ(run.out, AfterLoad(std::string("\n") + c.error + "Game not loaded\n\n") +
                               "\n> ERROR: no moves to take back\n" + CountersText())
            << c.contents;
    }
}

TEST(GameFile, NamesThatCannotBeOpened) {
    // Longer than common file systems accept, so opening fails; the message must repeat the name
    // uncut.
    const std::string longName(5000, 'n');
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-file"}, "ERROR: filename required\n"},
        {{"-file", ""}, "ERROR: filename required\n"},
        {{"-file", "missing"}, "ERROR: cannot open file 'games/missing'\n"},
        {{"-file", longName}, "ERROR: cannot open file 'games/" + longName + "'\n"},
        // A path where a name belongs is explained.
        {{"-file", "/abs/path.gam"},
         "ERROR: cannot open file 'games//abs/path.gam'\nGames are read from games/ below the current folder: put "
         "the file there and give '-file path.gam'.\n"},
        {{"-file", "games/opera.gam"},
         "ERROR: cannot open file 'games/games/opera.gam'\nGames are read from games/ below the current folder: "
         "put the file there and give '-file opera.gam'.\n"},
    };
    for (const auto& c : cases) {
        RunResult run = RunEngine(c.args, "undo\n");
        // No line end precedes the error here: the name is refused before the board is cleared, so
        // the blank line of clearing is absent.
        EXPECT_EQ(run.out, AfterLoad(c.error + "Game not loaded\n\n") + "\n> ERROR: no moves to take back\n" +
                               CountersText())
            << c.args.size();
    }
}

// Refused pieces are left out and loading goes on.
TEST(GameFile, PieceWordsThatCannotBePlaced) {
    // A word without a piece letter is a pawn, and messages put w or b before the word. Each piece
    // beyond the initial set uses up a missing pawn: nine queens stand for the first and eight
    // promoted pawns, so Qc3, the tenth, is refused, and then a2 as well. The total is tested
    // first, so a 17th piece gets the message about 16.
    const struct {
        const char* contents;
        const char* errors;
    } cases[] = {
        {"Ke1 Xe4 i9 e1 Ke2\nKe8 K\nWTM\n",
         "ERROR: unknown piece in piece 'wXe4'\nERROR: wrong square in piece 'wi9'\n"
         "ERROR: wrong square in piece 'we1'\nERROR: second king in piece 'wKe2'\n"
         "ERROR: wrong square in piece 'bK'\n"},
        {"Ke1 e8 a1\nKe8 h1 Pa8\nWTM\n",
         "ERROR: pawn on its first or last rank in piece 'we8'\nERROR: pawn on its first or last rank in piece 'wa1'\n"
         "ERROR: pawn on its first or last rank in piece 'bh1'\n"
         "ERROR: pawn on its first or last rank in piece 'bPa8'\n"},
        {"Ke1 a2 b2 c2 d2 e2 f2 g2 h2 a3\nKe8\nWTM\n",
         "ERROR: more pieces than the missing pawns allow in piece 'wa3'\n"},
        {"Ke1 a2 b2 c2 d2 e2 f2 g2 h2 Qd1 Qd3\nKe8 Qd8 Qc8\nWTM\n",
         "ERROR: more pieces than the missing pawns allow in piece 'wQd3'\n"},
        {"Ke1 Qd1 Ra1 Rh1 Bc1 Bf1 Nb1 Ng1 a2 b2 c2 d2 e2 f2 g2 h2 Qd3\nKe8\nWTM\n",
         "ERROR: more than 16 pieces in piece 'wQd3'\n"},
        {"Ke1 Qa1 Qb1 Qc1 Qd1 Qf1 Qg1 Qh1 Qa3 Qb3 Qc3 a2\nKh8 h7 g7\nWTM\n",
         "ERROR: more pieces than the missing pawns allow in piece 'wQc3'\n"
         "ERROR: more pieces than the missing pawns allow in piece 'wa2'\n"},
    };
    for (const auto& c : cases) {
        RunResult run = LoadAndProbe(c.contents, "undo\n");
        EXPECT_EQ(run.out, AfterLoad(std::string("\n") + c.errors + "Game loaded\n") +
                               "\n> ERROR: no moves to take back\n" + CountersText())
            << c.contents;
    }
}

// Game moves stop where a search from the last position still fits the ply
// stack; the engine refuses to search there too.
TEST(GameFile, GameLongerThanTheRecordAllows) {
    std::string contents;
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Two knights go out and back, so the cycle stays legal at any length.
    for (int i = 0; i < 852; ++i) contents += std::string(cycle[i % 4]) + (i % 8 == 7 ? "\n" : " ");
    RunResult run = LoadAndProbe(contents, "go\nundo 1\n");
    // Printed for each refused move, here plies 851 and 852, and again when go asks for a search.
    const std::string full = "ERROR: game too long, no moves after ply 850\n";
    // 850 is 4 * 212 + 2, so the last move kept is the second of the cycle, g8f6; at two plies a
    // move it is number 425.
    EXPECT_EQ(run.out, AfterLoad("\n" + full + full + "Game loaded\n") + "\n> " + full +
                           "\n> Undoing move 425... g8-f6 \n" + CountersText());
}

}  // namespace
