// Bringing the global position into a known state.
#pragma once

void ClearPosition();
void SetupInitialPosition();  // precondition: ClearPosition has just run
