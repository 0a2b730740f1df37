#include "frontend/testdriver.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/fatal.h"
#include "base/settings.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/flags.h"
#include "search/driver.h"

// Whether the record began with White to move, read from the side to move now
// and the parity of the ply count.
static bool RecordBeganWithWhite() { return (sideToMove == White) == (ply % 2 == 0); }

static double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SearchTimed(int16_t depth, Move& move, int16_t& score) {
    double start = settings.searchTime ? ThreadCpuSeconds() : 0.0;
    SearchBestMove(EngineSearch(depth), move, score);
    if (settings.searchTime) printf("Search CPU time: %.9f s\n", ThreadCpuSeconds() - start);
}

// Replays the loaded game from move `moveNumber` of `colour`, searching before
// every move of that colour; the game's own move is played, not the engine's.
void RunTest(int16_t moveNumber, int16_t colour, int16_t depth) {
    bool whiteFirst = RecordBeganWithWhite();
    int16_t start = static_cast<int16_t>(2 * moveNumber - 2);
    if (whiteFirst && colour == Black) ++start;
    if (!whiteFirst && colour == White) --start;
    if (start < 0 || start >= ply) {
        printf("ERROR: Starting move '%d' not possible\n", moveNumber);
        EndProgram();
    }

    // The searches overwrite the game record beyond the current ply, so the
    // game is replayed from a copy of its moves and texts.
    const int length = gameRecord.length;
    Move gameMoves[MaxPlies];
    MoveText gameTexts[MaxPlies];
    memcpy(gameMoves, gameRecord.moves, sizeof(Move) * length);
    for (int i = 0; i < length; ++i) memcpy(gameTexts[i].text, RecordedMoveText(i), MoveTextSize);
    while (ply > start) UnmakeMove();

    for (int i = start; i < length; ++i) {
        if (material[White] <= EndgameMaterial || material[Black] <= EndgameMaterial) {
            printf("Stop: endgame reached\n");
            return;
        }
        if ((i - start) % 2 == 0) {
            if (sideToMove != colour) {
                printf("ERROR: wrong search color\n");
                EndProgram();
            }
            printf("\nCalculating move %d\n", whiteFirst ? (i + 2) / 2 : (i + 3) / 2);
            Move move{};
            int16_t score = 0;
            SearchTimed(DepthForSearch(depth), move, score);
            if (move.from != NoSquare) printf("My move: %s\n", FormatMoveText(move).text);
        }
        MakeMove(gameMoves[i]);
        printf("Forward: %s\n", gameTexts[i].text);
    }
}
