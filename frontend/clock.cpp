#include "frontend/clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// With no moves to the next control, the rest of the game is taken to last
// this many moves: with fewer, a game of 150 moves ends with its clock
// below 5 s of a minute.
constexpr int MovesExpectedInGame = 40;
// Kept back from every clock against pipe and scheduling delays.
constexpr double SafetySeconds = 0.3;
constexpr double SafetyFraction = 0.05;
// In sudden death (no moves to a next control) the reserve is at least this,
// and is never spent: the game may last longer than expected.
constexpr double SuddenDeathReserveSeconds = 2.0;
// No iteration starts that would end after the share (the search predicts
// it); a running one is abandoned at this many times the share, and never
// after this part of what is left on the clock.
constexpr double HardFactor = 3.0;
constexpr double HardShareOfClock = 1.0 / 8;
// A fixed time per move is spent up to its reserve, but at least this part.
constexpr double LeastShareOfFixedTime = 0.5;
// The search is abandoned this long before the hard limit, for the nodes
// between two looks at the clock and the move's way to the GUI; never before
// this part of the limit.
constexpr double StopMarginSeconds = 0.05;
constexpr double LeastStopShareOfHard = 0.5;
// A move with no clock at all (a GUI that only sets a depth).
constexpr double UntimedSoft = 5.0;
constexpr double UntimedHard = 20.0;
// The largest clock values taken: a control of more moves, a longer base or a
// larger increment is no game a GUI plays, and would starve or stall every
// search's budget.
constexpr double MostMovesPerControl = 1000;
constexpr double MostBaseMinutes = 1000;
constexpr double MostIncrementSeconds = 1000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A number at `text` (strtod's forms, so "nan" and "inf" too), and `text`
// moved past it; false when none is there.
bool TakeNumber(const char*& text, double& value) {
    char* end = nullptr;
    value = strtod(text, &end);
    if (end == text) return false;
    text = end;
    return true;
}

bool AtEnd(const char* text) {
    while (IsBlank(*text)) ++text;
    return *text == '\0';
}

bool InRange(double value, double most) { return std::isfinite(value) && value >= 0 && value <= most; }

// The share and the hard limit of the move to come.
MoveBudget HardLimitsForMove(const TimeControl& control, int movesMade) {
    MoveBudget budget;
    if (control.secondsPerMove > 0) {
        const double usable = std::max(control.secondsPerMove * (1 - SafetyFraction) - SafetySeconds,
                                       control.secondsPerMove * LeastShareOfFixedTime);
        budget.hard = usable;  // a fixed time is spent, whatever the next iteration would need
        return budget;
    }
    if (control.ownCentiseconds < 0) {
        budget.soft = UntimedSoft;
        budget.hard = UntimedHard;
        return budget;
    }
    const double left = control.ownCentiseconds / 100.0;
    const int movesToGo = control.movesPerControl > 0
                              ? control.movesPerControl - movesMade % control.movesPerControl
                              : MovesExpectedInGame;
    const double reserve = control.movesPerControl > 0 ? SafetySeconds + left * SafetyFraction
                                                      : std::max(SuddenDeathReserveSeconds, left * SafetyFraction);
    const double usable = std::max(left - reserve, 0.0);
    const double share = std::min(usable / movesToGo + control.incrementSeconds * (1 - SafetyFraction), usable);
    budget.soft = share;
    budget.hard = std::min({share * HardFactor, left * HardShareOfClock, usable});
    // Always leave room for a depth-one answer.
    budget.hard = std::max(budget.hard, 0.01);
    budget.soft = std::min(budget.soft, budget.hard);
    return budget;
}

}  // namespace

ClockReading ReadLevel(const char* text, TimeControl& control) {
    double moves = 0, minutes = 0, seconds = 0, increment = 0;
    const char* rest = text;
    if (!TakeNumber(rest, moves) || !IsBlank(*rest) || !TakeNumber(rest, minutes)) return ClockReading::NotANumber;
    if (*rest == ':' && !TakeNumber(++rest, seconds)) return ClockReading::NotANumber;
    if (!IsBlank(*rest) || !TakeNumber(rest, increment) || !AtEnd(rest)) return ClockReading::NotANumber;
    if (!InRange(moves, MostMovesPerControl) || moves != std::floor(moves) || !InRange(minutes, MostBaseMinutes) ||
        !InRange(seconds, MostBaseMinutes * 60) || !InRange(minutes + seconds / 60, MostBaseMinutes) ||
        !InRange(increment, MostIncrementSeconds))
        return ClockReading::BadValue;
    control.movesPerControl = static_cast<int>(moves);
    control.incrementSeconds = increment;
    control.secondsPerMove = 0;
    return ClockReading::Read;
}

ClockReading ReadClockTime(const char* text, int32_t& centiseconds) {
    char* end = nullptr;
    errno = 0;
    const long whole = strtol(text, &end, 10);
    if (end != text && errno != ERANGE && AtEnd(end)) {
        if (whole < 0 || whole > INT32_MAX) return ClockReading::BadValue;
        centiseconds = static_cast<int32_t>(whole);
        return ClockReading::Read;
    }
    double number = 0;
    const char* rest = text;
    return TakeNumber(rest, number) && AtEnd(rest) ? ClockReading::BadValue : ClockReading::NotANumber;
}

MoveBudget BudgetForMove(const TimeControl& control, int movesMade) {
    MoveBudget budget = HardLimitsForMove(control, movesMade);
    budget.stop = std::max(budget.hard - StopMarginSeconds, budget.hard * LeastStopShareOfHard);
    return budget;
}

