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
    double soft = 0;  // the share: no iteration starts that would end after it; 0: none
    double hard = 0;  // the move is made by here; 0: no time limit
    double stop = 0;  // the search is abandoned here, a little before the hard limit
};

// How the text of a clock command reads; only a reading that is Read
// changes the clock.
enum class ClockReading {
    Read,
    NotANumber,  // the text is not numbers in the command's form
    BadValue,    // numbers, but one is not finite or out of the clock's range
};

// "level MPS BASE INC" with BASE as minutes or minutes:seconds: 0 to 1000
// moves, a base of at most 1000 minutes, an increment of at most 1000 s.
ClockReading ReadLevel(const char* text, TimeControl& control);
// "time" or "otim": whole centiseconds, from 0 up.
ClockReading ReadClockTime(const char* text, int32_t& centiseconds);
// The budget of the move to come, the engine having made movesMade moves in
// this game.
MoveBudget BudgetForMove(const TimeControl& control, int movesMade);
