// The UCI protocol mode (-protocol uci, or the engine started as
// velmora-uci): positions and searches as UCI clients ask for them, with
// the standard mode's input reader and clock.
#pragma once

// Reads and carries out commands until quit or the end of input. Every line
// the engine prints beside the protocol's own goes out as an info string
// (main marks the output before the banner).
void UciLoop();
