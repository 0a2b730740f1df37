// The WinBoard command loop.
#pragma once

#include <cstdint>

constexpr int CommandSize = 256;  // 255 characters and the terminator

extern uint8_t xboardMode;
extern int32_t engineMoveCount;
extern int32_t resignCount;
extern int32_t timeLeft;
extern int32_t timePerControl;
extern uint8_t timePerControlSet;
extern int16_t searchDepth;

int ProtocolLoop();
void TakeBack(const char* text);
int DepthFromClock();  // depth chosen from timeLeft, timePerControl and engineMoveCount
