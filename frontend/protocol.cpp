#include "frontend/protocol.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/settings.h"
#include "board/makemove.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/typedmove.h"
#include "search/driver.h"

uint8_t xboardMode = 0;
int32_t engineMoveCount = 0;
int32_t resignCount = 0;
int32_t timeLeft = 0;
int32_t timePerControl = 0;
uint8_t timePerControlSet = 0;
int16_t searchDepth = DefaultSearchDepth;

namespace {

constexpr int16_t ResignScore = -7800;
constexpr int ResignAfterSearches = 3;
constexpr int MaxSdDepth = 127;
constexpr int MillisecondsPerCentisecond = 10;
// Characters that no move typed in this loop contains: the letters that are
// neither files nor promotion pieces, and the digits 9 and 0.
constexpr const char* nonMoveCharacters = "ijklmopstuvwxyz90";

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

void PrintFeatures() {
    printf("feature colors=1\n");
    printf("feature myname=\"Velmora %s by T.Vorlund\"\n", versionString);
    printf("feature time=1\n");
    printf("feature pause=0\n");
    printf("feature sigint=0\n");
    printf("feature sigterm=0\n");
    printf("feature reuse=0\n");
    printf("feature done=1\n");
}

// "sd" without a number, or outside 0..127, is refused and the depth kept:
// the search takes its depth as a signed byte.
void SetDepth(const char* argument) {
    long depth = 0;
    if (!ReadInteger(argument, depth) || depth < 0 || depth > MaxSdDepth) {
        printf("ERROR: depth from 0 to %d expected after 'sd'\n", MaxSdDepth);
        return;
    }
    searchDepth = static_cast<int16_t>(depth);
    printf("\ndepth set to %d\n", searchDepth);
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
    timeLeft = static_cast<int32_t>(centiseconds * MillisecondsPerCentisecond);
    if (!timePerControlSet) {
        timePerControl = timeLeft;
        timePerControlSet = 1;
        printf("\n[Velmora] time per control = %d (ms)\n", timeLeft / MillisecondsPerCentisecond);
    }
    searchDepth = static_cast<int16_t>(DepthFromClock());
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

// A search that offers no move is not repeated until something it depends
// on changes: the position, the side the engine plays or the depth.
struct HeldSearch {
    bool active = false;
    uint16_t heldPly = 0;
    HashKey heldKey{};
    uint8_t heldSideToMove = 0;
    uint8_t heldEngineSide = 0;
    int16_t heldDepth = 0;

    void Hold() {
        active = true;
        heldPly = ply;
        heldKey = positionKey[ply];
        heldSideToMove = sideToMove;
        heldEngineSide = engineSide;
        heldDepth = searchDepth;
    }
    bool Holds() const {
        return active && heldPly == ply && SameKey(heldKey, positionKey[ply]) && heldSideToMove == sideToMove &&
               heldEngineSide == engineSide && heldDepth == searchDepth;
    }
};

// Carries out one command line; the command word has been taken from it.
void HandleCommand(const char* line, const char* word) {
    if (strcmp(word, "quit") == 0 || strcmp(word, "exit") == 0) {
        printf("\nvelmora terminating!\n");
        EndProgram();
    } else if (strcmp(word, "go") == 0) {
        engineSide = sideToMove;
        forceMode = 0;
    } else if (strcmp(word, "sd") == 0) {
        SetDepth(ArgumentText(line, word));
    } else if (strcmp(word, "protover") == 0) {
        PrintFeatures();
    } else if (strcmp(word, "new") == 0) {
        engineSide = Black;
        newGameFlag = 1;
    } else if (strcmp(word, "white") == 0) {
        engineSide = Black;
    } else if (strcmp(word, "black") == 0) {
        engineSide = White;
    } else if (strcmp(word, "force") == 0) {
        engineSide = Black;
        forceMode = 1;
    } else if (strcmp(word, "result") == 0) {
        engineSide = Black;
    } else if (strcmp(word, "st") == 0) {
        long seconds = 0;
        if (ReadInteger(ArgumentText(line, word), seconds) && seconds >= INT32_MIN && seconds <= INT32_MAX) {
            timeLeft = static_cast<int32_t>(seconds);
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
        moveNow = 1;
    } else if (strcmp(word, "post") == 0) {
        postThinking = 1;
    } else if (strcmp(word, "nopost") == 0) {
        postThinking = 0;
    } else if (strcmp(word, "xboard") == 0) {
        xboardMode = 1;
        printf("feature done=0\n");
    } else if (strpbrk(line, nonMoveCharacters) == nullptr) {
        PlayTypedMove(word);
    } else if (engineMoveCount != 0) {
        printf("Error (unknown command): %s\n", word);
    }
}

}  // namespace

int DepthFromClock() {
    int depth;
    if (timeLeft < 5000) {
        depth = 4;
    } else if (timeLeft < 10000) {
        depth = 5;
    } else if (timeLeft < 140000) {
        depth = 6;
    } else if (timeLeft < 320000) {
        depth = 7;
    } else {
        depth = 8;
    }
    int moves = engineMoveCount;
    if (moves >= 40 && moves <= 44) return timePerControl > 180000 ? 8 : 7;
    if (moves < 4 && timePerControl < 320000) return depth + 1;
    if (moves >= 45 && moves <= 61 && timePerControl > 140000) return depth - 1;
    if (moves >= 62 && timePerControl > 140000) return depth + 1;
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

// The engine moves when it is its turn; otherwise one line is read and carried
// out.
int ProtocolLoop() {
    char line[CommandSize];
    char word[CommandSize];
    int16_t score = 0;
    HeldSearch held;
    for (;;) {
        // Engine's turn, unless this very search has just offered nothing.
        if (engineSide == sideToMove && !forceMode && !held.Holds()) {
            held.active = false;
            if (!RoomForGameMove()) {
                held.Hold();
                continue;
            }
            Move move{};
            SearchBestMove(DepthForSearch(searchDepth), move, score);
            if (score < ResignScore) {
                if (++resignCount == ResignAfterSearches) {
                    printf("resign\n");
                    return 1;
                }
            } else {
                resignCount = 0;
            }
            if (move.from == NoSquare) {
                held.Hold();
                continue;
            }
            printf("move %s\n", AnnouncedMoveText(move).text);
            ++engineMoveCount;
            MakeMove(move);
            continue;
        }

        // Read and carry out one command line.
        if (fgets(line, CommandSize, stdin) == nullptr) return 1;
        if (strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0) continue;
        if (!xboardMode) printf("\n> ");
        line[strcspn(line, "\r\n")] = '\0';
        const char* start = line;
        while (IsBlank(*start)) ++start;
        size_t length = strcspn(start, " \t");
        memcpy(word, start, length);
        word[length] = '\0';
        HandleCommand(line, word);
    }
}
