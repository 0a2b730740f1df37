#include "frontend/clock.h"

#include <algorithm>
#include <cstdio>

namespace {

// With no moves to the next control, the rest of the game is taken to last
// this many moves.
constexpr int MovesExpectedInGame = 30;
// Kept back from every clock against pipe and scheduling delays.
constexpr double SafetySeconds = 0.3;
constexpr double SafetyFraction = 0.05;
// An iteration takes a few times the one before it: none starts after half
// the share, and a running one may overrun the share up to this factor.
constexpr double SoftFraction = 0.5;
constexpr double HardFactor = 3.0;
// Never more than this part of what is left on the clock.
constexpr double HardShareOfClock = 0.4;
// A move with no clock at all (a GUI that only sets a depth).
constexpr double UntimedSoft = 5.0;
constexpr double UntimedHard = 20.0;

}  // namespace

bool ReadLevel(const char* text, TimeControl& control) {
    int moves = 0, minutes = 0, seconds = 0, consumed = 0;
    double increment = 0;
    if (sscanf(text, "%d %d:%d %lf %n", &moves, &minutes, &seconds, &increment, &consumed) == 4) {
    } else if (sscanf(text, "%d %d %lf %n", &moves, &minutes, &increment, &consumed) == 3) {
        seconds = 0;
    } else {
        return false;
    }
    if (moves < 0 || minutes < 0 || seconds < 0 || increment < 0) return false;
    control.movesPerControl = moves;
    control.incrementSeconds = increment;
    control.secondsPerMove = 0;
    return true;
}

MoveBudget BudgetForMove(const TimeControl& control, int movesMade) {
    MoveBudget budget;
    if (control.secondsPerMove > 0) {
        const double usable = std::max(control.secondsPerMove * (1 - SafetyFraction) - SafetySeconds,
                                       control.secondsPerMove * SoftFraction);
        budget.soft = usable;
        budget.hard = usable;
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
    const double reserve = SafetySeconds + left * SafetyFraction;
    const double usable = std::max(left - reserve, 0.0);
    const double share = usable / movesToGo + control.incrementSeconds * (1 - SafetyFraction);
    budget.soft = share * SoftFraction;
    budget.hard = std::min({share * HardFactor, usable * HardShareOfClock + control.incrementSeconds * 0.5, usable});
    // Always leave room for a depth-one answer.
    budget.hard = std::max(budget.hard, 0.01);
    budget.soft = std::min(budget.soft, budget.hard);
    return budget;
}
