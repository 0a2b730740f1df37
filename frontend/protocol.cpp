#include "frontend/protocol.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/settings.h"
#include "board/makemove.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/setup.h"
#include "frontend/analysis.h"
#include "frontend/clock.h"
#include "frontend/coordinates.h"
#include "frontend/engineoptions.h"
#include "frontend/flags.h"
#include "frontend/input.h"
#include "frontend/output.h"
#include "frontend/setupcommands.h"
#include "frontend/standard.h"
#include "frontend/typedmove.h"
#include "search/driver.h"
#include "table/ttable.h"

namespace {

constexpr int16_t ResignScore = -7800;
constexpr int ResignAfterSearches = 3;
constexpr int MaxSdDepth = 127;
constexpr int MillisecondsPerCentisecond = 10;
// Characters that no move typed in this loop contains: the letters that are
// neither files nor promotion pieces, and the digits 9 and 0.
constexpr const char* nonMoveCharacters = "ijklmopstuvwxyz90";

constexpr const char* EmptyBoard = "8/8/8/8/8/8/8/8 ";

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole signed decimal number after optional blanks, with nothing but
// blanks after it; false for text that is not exactly one number.
bool ReadInteger(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (IsBlank(*end)) ++end;
    return *end == '\0';
}

// The text after the command word, without its leading blanks.
const char* ArgumentText(const char* line, const char* word) {
    const char* rest = line;
    while (IsBlank(*rest)) ++rest;
    rest += strlen(word);
    while (IsBlank(*rest)) ++rest;
    return rest;
}

// The standard mode resets on "new", so a GUI may keep the process for the
// next game, and it takes a position by setboard and answers ping.
void PrintFeatures() {
    ProtocolLine("feature colors=1\n");
    ProtocolLine("feature myname=\"Velmora %s by T.Vorlund\"\n", versionString);
    ProtocolLine("feature time=1\n");
    ProtocolLine("feature pause=0\n");
    ProtocolLine("feature sigint=0\n");
    ProtocolLine("feature sigterm=0\n");
    ProtocolLine("feature reuse=%d\n", protocol.standardProtocol ? 1 : 0);
    if (protocol.standardProtocol) {
        for (const char* feature :
             {"setboard=1", "ping=1", "san=0", "usermove=0", "draw=0", "analyze=1", "exclude=1", "memory=1"})
            ProtocolLine("feature %s\n", feature);
        PrintOptionFeatures();
    }
    ProtocolLine("feature done=1\n");
}

// "sd" without a number, or outside 0..127, is refused and the depth kept:
// the search takes its depth as a signed byte.
void SetDepth(const char* argument) {
    long depth = 0;
    if (!ReadInteger(argument, depth) || depth < 0 || depth > MaxSdDepth) {
        printf("ERROR: depth from 0 to %d expected after 'sd'\n", MaxSdDepth);
        return;
    }
    protocol.game.searchDepth = static_cast<int16_t>(depth);
    protocol.game.depthGiven = true;
    printf("\ndepth set to %d\n", protocol.game.searchDepth);
}

// "time" without a number is refused and changes nothing.
void SetClock(const char* argument) {
    long centiseconds = 0;
    if (!ReadInteger(argument, centiseconds)) {
        printf("ERROR: time in centiseconds expected after 'time'\n");
        return;
    }
    constexpr long limit = INT32_MAX / MillisecondsPerCentisecond;
    if (centiseconds > limit) centiseconds = limit;
    if (centiseconds < -limit) centiseconds = -limit;
    protocol.game.timeLeft = static_cast<int32_t>(centiseconds * MillisecondsPerCentisecond);
    if (!protocol.game.timePerControlSet) {
        protocol.game.timePerControl = protocol.game.timeLeft;
        protocol.game.timePerControlSet = 1;
        printf("\n[Velmora] time per control = %d (ms)\n", protocol.game.timeLeft / MillisecondsPerCentisecond);
    }
    protocol.game.searchDepth = static_cast<int16_t>(DepthFromClock());
}

// The move text, with the piece letter in its last column for a promotion to
// anything but a queen: a GUI reads a promotion without a letter as a queen.
MoveText AnnouncedMoveText(const Move& move) {
    MoveText text = FormatMoveText(move);
    constexpr int promotionColumn = MoveTextSize - 2;
    switch (move.promotion & KindBits) {
        case Knight: text.text[promotionColumn] = 'n'; break;
        case Bishop: text.text[promotionColumn] = 'b'; break;
        case Rook: text.text[promotionColumn] = 'r'; break;
        default: break;
    }
    return text;
}


// "new": what a fresh process would have, except the command-line settings.
void StartNewGame() {
    ClearPosition();
    SetupInitialPosition();
    if (settings.transpo) transpositionTable.Clear();
    engineSide = Black;
    protocol.game = ProtocolGame{};
    protocol.game.newGameFlag = 1;
    protocol.game.postThinking = protocol.standardProtocol ? 0 : 1;
    ForgetPrintedDepth();
}

// A clock command's reading: a value the clock cannot take is refused with
// a protocol line, as a GUI shows those to its user; text that is no value
// at all keeps its comment.
void ReportClockReading(ClockReading reading, const char* line, const char* expected) {
    if (reading == ClockReading::NotANumber) printf("ERROR: %s\n", expected);
    if (reading != ClockReading::BadValue) return;
    while (IsBlank(*line)) ++line;
    ProtocolLine("Error (bad clock value): %s\n", line);
}

// The standard mode's own commands and readings; false for a word it does
// not know, which then goes on as in the default mode.
bool HandleStandardCommand(const char* line, const char* word) {
    const char* argument = ArgumentText(line, word);
    if (strcmp(word, "xboard") == 0) {
        protocol.xboardMode = 1;
    } else if (strcmp(word, "exit") == 0) {
        EndAnalysis();  // outside analysis there is nothing to leave
    } else if (strcmp(word, "analyze") == 0) {
        BeginAnalysis();
    } else if (strcmp(word, ".") == 0) {
        PrintAnalysisStatus();
    } else if (strcmp(word, "exclude") == 0 || strcmp(word, "include") == 0) {
        ExcludeRootMoves(argument, word[0] == 'e');
    } else if (strcmp(word, "hint") == 0) {
        AnswerHint();
    } else if (strcmp(word, "memory") == 0) {
        SetMemory(argument);
    } else if (strcmp(word, "option") == 0) {
        SetEngineOption(argument);
    } else if (strcmp(word, "depth") == 0) {
        SetDepth(argument);
    } else if (strcmp(word, "bk") == 0) {
        ProtocolLine("\tno book\n\n");
    } else if (strcmp(word, "ping") == 0) {
        ProtocolLine("pong %s\n", argument);
    } else if (strcmp(word, "setboard") == 0) {
        // An empty board is how a client stops an analysis that ignored exit
        // (pychess sends one after exit): refused, but not worth a message box.
        if (!SetBoardFromFen(argument) && strncmp(argument, EmptyBoard, strlen(EmptyBoard)) != 0)
            ProtocolLine("tellusererror Illegal position\n");
        protocol.game.held.active = false;
    } else if (strcmp(word, "level") == 0) {
        ReportClockReading(ReadLevel(argument, protocol.game.timeControl), line,
                           "moves, minutes and increment expected after 'level'");
    } else if (strcmp(word, "st") == 0) {
        long seconds = 0;
        if (ReadInteger(argument, seconds) && seconds > 0) {
            protocol.game.timeControl.secondsPerMove = static_cast<double>(seconds);
        } else {
            printf("ERROR: seconds expected after 'st'\n");
        }
    } else if (strcmp(word, "time") == 0) {
        ReportClockReading(ReadClockTime(argument, protocol.game.timeControl.ownCentiseconds), line,
                           "time in centiseconds expected after 'time'");
    } else if (strcmp(word, "otim") == 0) {
        ReportClockReading(ReadClockTime(argument, protocol.game.timeControl.otherCentiseconds), line,
                           "time in centiseconds expected after 'otim'");
    } else if (strcmp(word, "?") == 0) {
        // Outside a search there is nothing to hurry.
    } else if (strcmp(word, "draw") == 0 || strcmp(word, "accepted") == 0 || strcmp(word, "rejected") == 0 ||
               strcmp(word, "name") == 0 || strcmp(word, "rating") == 0 || strcmp(word, "ics") == 0) {
        // Draw offers are ignored; the rest only informs.
    } else {
        return false;
    }
    return true;
}

// A move the GUI sent in the standard mode, in coordinates.
void PlayCoordinateMove(const char* word) {
    Move move{};
    if (!FindCoordinateMove(word, move)) {
        ProtocolLine("Illegal move: %s\n", word);
        return;
    }
    if (RoomForGameMove()) MakeMove(move);
}

// Carries out one command line; the command word has been taken from it.
void HandleCommand(const char* line, const char* word) {
    if (EditModeActive()) {
        if (!EditLine(word) && protocol.standardProtocol) ProtocolLine("tellusererror Illegal position\n");
        protocol.game.held.active = false;
        return;
    }
    if (protocol.standardProtocol && HandleStandardCommand(line, word)) return;
    if (strcmp(word, "quit") == 0 || strcmp(word, "exit") == 0) {
        printf("\nvelmora terminating!\n");
        EndProgram();
    } else if (strcmp(word, "go") == 0) {
        engineSide = sideToMove;
        protocol.game.forceMode = 0;
        protocol.game.gameOver = false;
    } else if (strcmp(word, "sd") == 0) {
        SetDepth(ArgumentText(line, word));
    } else if (strcmp(word, "protover") == 0) {
        PrintFeatures();
    } else if (strcmp(word, "new") == 0) {
        StartNewGame();
    } else if (strcmp(word, "white") == 0) {
        engineSide = Black;
    } else if (strcmp(word, "black") == 0) {
        engineSide = White;
    } else if (strcmp(word, "force") == 0) {
        engineSide = Black;
        protocol.game.forceMode = 1;
    } else if (strcmp(word, "result") == 0) {
        engineSide = Black;
        protocol.game.gameOver = true;
    } else if (strcmp(word, "st") == 0) {
        long seconds = 0;
        if (ReadInteger(ArgumentText(line, word), seconds) && seconds >= INT32_MIN && seconds <= INT32_MAX) {
            protocol.game.timeLeft = static_cast<int32_t>(seconds);
        } else {
            printf("ERROR: seconds expected after 'st'\n");
        }
    } else if (strcmp(word, "undo") == 0) {
        TakeBack(ArgumentText(line, word));
    } else if (strcmp(word, "remove") == 0) {
        // A GUI's "retract move": the opponent's last move and the engine's reply.
        TakeBack("2");
    } else if (strcmp(word, "time") == 0) {
        SetClock(ArgumentText(line, word));
    } else if (strcmp(word, "level") == 0 || strcmp(word, "easy") == 0 || strcmp(word, "hard") == 0 ||
               strcmp(word, "accepted") == 0 || strcmp(word, "computer") == 0 || strcmp(word, "otim") == 0 ||
               strcmp(word, "random") == 0) {
        // Accepted and ignored: the engine searches to a depth, not a time.
    } else if (strcmp(word, "?") == 0) {
        protocol.game.moveNow = 1;
    } else if (strcmp(word, "post") == 0) {
        protocol.game.postThinking = 1;
    } else if (strcmp(word, "nopost") == 0) {
        protocol.game.postThinking = 0;
    } else if (strcmp(word, "xboard") == 0) {
        protocol.xboardMode = 1;
        printf("feature done=0\n");
    } else if (strcmp(word, "edit") == 0) {
        BeginEdit();
    } else if (protocol.standardProtocol) {
        if (word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' && word[1] <= '8') {
            PlayCoordinateMove(word);
        } else {
            ProtocolLine("Error (unknown command): %s\n", word);
        }
    } else if (strpbrk(line, nonMoveCharacters) == nullptr) {
        PlayTypedMove(word);
    } else if (protocol.game.engineMoveCount != 0) {
        printf("Error (unknown command): %s\n", word);
    }
}

}  // namespace

int DepthFromClock() {
    int depth;
    if (protocol.game.timeLeft < 5000) {
        depth = 4;
    } else if (protocol.game.timeLeft < 10000) {
        depth = 5;
    } else if (protocol.game.timeLeft < 140000) {
        depth = 6;
    } else if (protocol.game.timeLeft < 320000) {
        depth = 7;
    } else {
        depth = 8;
    }
    int moves = protocol.game.engineMoveCount;
    if (moves >= 40 && moves <= 44) return protocol.game.timePerControl > 180000 ? 8 : 7;
    if (moves < 4 && protocol.game.timePerControl < 320000) return depth + 1;
    if (moves >= 45 && moves <= 61 && protocol.game.timePerControl > 140000) return depth - 1;
    if (moves >= 62 && protocol.game.timePerControl > 140000) return depth + 1;
    return depth;
}

// Move numbers count from the start of the record, which began with White to
// move exactly when the side to move and the parity of the ply agree.
void TakeBack(const char* text) {
    if (ply == 0) {
        printf("ERROR: no moves to take back\n");
        return;
    }
    long count = 1;
    if (text[0] != '\0' && !ReadInteger(text, count)) {
        printf("ERROR: number of moves expected after 'undo'\n");
        return;
    }
    if (count > ply) count = ply;
    for (; count > 0; --count) {
        int p = ply;
        bool whiteFirst = (sideToMove == White) == (p % 2 == 0);
        int number = whiteFirst ? (p - 1) / 2 + 1 : p / 2 + 1;
        bool blacksMove = whiteFirst ? p % 2 == 0 : p % 2 == 1;
        printf("Undoing move %d.", number);
        if (blacksMove) printf("..");
        printf("%s\n", RecordedMoveText(p - 1));
        UnmakeMove();
    }
}

namespace {

// The next command line: read here in the default mode, from the reader
// thread in the standard mode (cut to the same length).
bool ReadCommandLine(char* line) {
    if (!protocol.standardProtocol) return fgets(line, CommandSize, stdin) != nullptr;
    std::string text;
    if (!NextInputLine(text)) return false;
    text.resize(std::min(text.size(), static_cast<size_t>(CommandSize - 2)));
    text += '\n';
    memcpy(line, text.c_str(), text.size() + 1);
    return true;
}

// The depth of the engine's next search; in the standard mode the clock ends
// a timed search, so only "sd" limits its depth.
int8_t NextSearchDepth() {
    if (!protocol.standardProtocol) return DepthForSearch(protocol.game.searchDepth);
    if (protocol.game.timeControl.known() && !protocol.game.depthGiven) return MaxDepth;
    return DepthForSearch(protocol.game.searchDepth);
}

}  // namespace

// The engine moves when it is its turn; otherwise one line is read and carried
// out.
int ProtocolLoop() {
    char line[CommandSize];
    char word[CommandSize];
    int16_t score = 0;
    if (protocol.standardProtocol) {
        protocol.game.postThinking = 0;  // the protocol's thinking comes after "post" only
        StartInputReader();
    }
    // A search stopped by force, result or new: that command comes first.
    bool commandWaits = false;
    // The analysis has searched the position as it stands: until the next
    // command, nothing is searched again.
    bool analysisDone = false;
    for (;;) {
        if (Analyzing() && !analysisDone && !EditModeActive()) {
            AnalyseOnce();
            analysisDone = true;
            continue;
        }
        // Engine's turn, unless this very search has just offered nothing.
        if (!commandWaits && engineSide == sideToMove && !protocol.game.forceMode && !protocol.game.gameOver &&
            !EditModeActive() && !Analyzing() && !protocol.game.held.Holds(protocol.game.searchDepth)) {
            protocol.game.held.active = false;
            if (!RoomForGameMove()) {
                protocol.game.held.Hold(protocol.game.searchDepth);
                continue;
            }
            Move move{};
            std::vector<Move> line;
            SearchConfig config = EngineSearch(NextSearchDepth());
            if (protocol.standardProtocol)
                config = TimedSearch(config, BudgetForMove(protocol.game.timeControl, protocol.game.engineMoveCount));
            config.line = &line;
            SearchBestMove(config, move, score);
            if (protocol.standardProtocol && SearchAbandoned()) {
                commandWaits = true;
                continue;
            }
            if (score < ResignScore) {
                if (++protocol.game.resignCount == ResignAfterSearches) {
                    ProtocolLine("resign\n");
                    if (!protocol.standardProtocol) return 1;
                    protocol.game.gameOver = true;
                    continue;
                }
            } else {
                protocol.game.resignCount = 0;
            }
            if (move.from == NoSquare) {
                protocol.game.held.Hold(protocol.game.searchDepth);
                continue;
            }
            if (protocol.standardProtocol) {
                ProtocolLine("move %s\n", CoordinateText(move).c_str());
            } else {
                printf("move %s\n", AnnouncedMoveText(move).text);
            }
            ++protocol.game.engineMoveCount;
            MakeMove(move);
            NoteEngineMove(line);
            continue;
        }

        // Read and carry out one command line.
        commandWaits = false;
        if (!ReadCommandLine(line)) return 1;
        if (strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0) continue;
        if (!protocol.xboardMode) printf("\n> ");
        line[strcspn(line, "\r\n")] = '\0';
        const char* start = line;
        while (IsBlank(*start)) ++start;
        size_t length = strcspn(start, " \t");
        memcpy(word, start, length);
        word[length] = '\0';
        HandleCommand(line, word);
        analysisDone = analysisDone && strcmp(word, ".") == 0;
    }
}
