// The WinBoard command loop.
#pragma once

#include <cstdint>

constexpr int CommandSize = 256;  // 255 characters and the terminator
// Depth of the engine's searches until the first "sd" or "time": the depth the
// clock gives for a game of a few minutes.
constexpr int16_t DefaultSearchDepth = 6;

int ProtocolLoop();
// The text after "undo": empty for one ply, else a count; a count that is not
// a number is refused with an error line and nothing is taken back.
void TakeBack(const char* text);
int DepthFromClock();  // depth chosen from the game's time left, time per control and engine moves
