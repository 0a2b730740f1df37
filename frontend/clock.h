// The standard protocol mode's clock: how long one move may take, from what
// the GUI said about the time control and the time left.
#pragma once

#include <cstdint>

struct TimeControl {
    int movesPerControl = 0;    // "level": 0 for the whole game in one period
    double incrementSeconds = 0;
    double secondsPerMove = 0;  // "st": fixed time per move, 0 when not given
    int32_t ownCentiseconds = -1;  // "time", -1 before the first
    int32_t otherCentiseconds = -1;  // "otim"
    bool known() const { return secondsPerMove > 0 || ownCentiseconds >= 0; }
};

struct MoveBudget {
    double soft = 0;  // no new iteration starts after this many seconds
    double hard = 0;  // the search is abandoned here; 0: no time limit
};

// "level MPS BASE INC" with BASE as minutes or minutes:seconds; false when
// the text does not read so.
bool ReadLevel(const char* text, TimeControl& control);
// The budget of the move to come, the engine having made movesMade moves in
// this game.
MoveBudget BudgetForMove(const TimeControl& control, int movesMade);
