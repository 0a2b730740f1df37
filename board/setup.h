// Bringing the global position into a known state.
#pragma once

void ClearPosition();
void ClearPositionSilently();  // the same without the blank line ClearPosition prints
void SetupInitialPosition();  // precondition: ClearPosition has just run
