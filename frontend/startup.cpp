#include "frontend/startup.h"

#include <csignal>
#include <cstdio>

#include "base/settings.h"
#include "board/material.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/rays.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "search/searchstate.h"

void PrintBanner() {
    printf("\nVelmora chess engine v%s\n", versionString);
    printf("------------------------------\n");
    printf("Written by the Velmora developers\n");
    printf("A WinBoard engine for transposition-table studies\n");
}

// The order matters: the ray tables are built on the cleared, empty board,
// the piece-square tables after the material table they are scaled to, and
// the initial position last, its sums kept over those tables. Every step
// builds its tables from constants or random.tab, so a second run leaves them
// as they were.
void InitEngine() {
    InitHashTables();
    CheckHashTables();
    ClearPosition();
    printf("\n");  // the start-up output's blank line after the keys
    BuildRayTables();
    FillPieceChars();
    InitMaterialTable();
    InitEvalTables();
    SetupInitialPosition();
}

void PrintAllocationCounts() {
    printf("Allocated move lists: %d\n", allocatedMoveLists);
    printf("Allocated path moves: %d\n", searchState.lines.allocated);
}

static void InterruptHandler(int signalNumber) { signal(signalNumber, InterruptHandler); }

void InstallInterruptHandler() { signal(SIGINT, InterruptHandler); }
