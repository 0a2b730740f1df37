// Bringing the global position into a known state.
#pragma once

void ClearPosition();  // empty board, White to move, ply 0, empty game record
void SetupInitialPosition();  // precondition: ClearPosition has just run
