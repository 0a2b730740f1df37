#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/clock.h"
#include "search/driver.h"

namespace {

// The budget of a move: the share (the soft limit, which no iteration
// predicted to end later starts before), and the hard limit, at most three
// shares and an eighth of the clock, which the move must not pass; sudden
// death keeps max(2 s, 5 %) back.
TEST(Clock, BudgetOfAMove) {
    const struct {
        const char* name;
        int movesPerControl;
        double increment, secondsPerMove;
        int32_t centiseconds;
        int movesMade;
        double soft, hard;
    } cases[] = {
        {"60 s sudden death", 0, 0, 0, 6000, 0, 57.0 / 40, 57.0 * 3 / 40},
        {"20 s left", 0, 0, 0, 2000, 30, 18.0 / 40, 18.0 * 3 / 40},
        {"3 s left", 0, 0, 0, 300, 50, 1.0 / 40, 1.0 * 3 / 40},
        {"1 s left: the reserve", 0, 0, 0, 100, 60, 0, 0.01},
        {"60 s + 1 s", 0, 1, 0, 6000, 0, 57.0 / 40 + 0.95, (57.0 / 40 + 0.95) * 3},
        {"60 s + 10 s: an eighth of the clock", 0, 10, 0, 6000, 0, 7.5, 7.5},
        {"40 in 5 min, first move", 40, 0, 0, 30000, 0, 284.7 / 40, 284.7 / 40 * 3},
        {"the control's last move", 40, 0, 0, 1000, 39, 1.25, 1.25},
        {"st 10: spent to its limit", 0, 0, 10, -1, 0, 0, 9.2},
        {"no clock", 0, 0, 0, -1, 0, 5, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimeControl control;
        control.movesPerControl = c.movesPerControl;
        control.incrementSeconds = c.increment;
        control.secondsPerMove = c.secondsPerMove;
        control.ownCentiseconds = c.centiseconds;
        const MoveBudget budget = BudgetForMove(control, c.movesMade);
        EXPECT_NEAR(budget.soft, c.soft, 1e-9);
        EXPECT_NEAR(budget.hard, c.hard, 1e-9);
        // The search stops 50 ms before the limit, so that the move is made
        // within it, but never before half the limit.
        EXPECT_NEAR(budget.stop, std::max(c.hard - 0.05, c.hard / 2), 1e-9);
        if (c.centiseconds >= 0 && c.secondsPerMove == 0) {
            const double left = c.centiseconds / 100.0;
            EXPECT_LE(budget.hard, std::max(left / 8, 0.01));
            if (c.movesPerControl == 0 && left > 2) {
                EXPECT_LE(budget.hard, left - std::max(2.0, left * 0.05) + 1e-9) << "into the reserve";
            }
        }
    }
}

// An iteration starts only when the last one's time, grown as its nodes grew
// over the one before (1.5 to 8 times), still ends within the limit.
TEST(Clock, NextIterationIsPredictedFromTheLastOnes) {
    const struct {
        double elapsed;
        IterationCost last, beforeLast;
        double limit;
        bool fits;
    } cases[] = {
        {1.0, {0.5, 1000}, {0.1, 250}, 3.0, true},    // four times: ends at 3.0
        {1.0, {0.5, 1000}, {0.1, 250}, 2.9, false},
        {1.0, {0.5, 1000}, {0.4, 1000}, 1.75, true},  // no growth counts as 1.5
        {1.0, {0.5, 1000}, {0.4, 1000}, 1.7, false},
        {1.0, {0.5, 1000}, {0.0, 10}, 5.0, true},     // a hundredfold counts as 8
        {1.0, {0.5, 1000}, {0.0, 10}, 4.9, false},
        {0.2, {0.1, 30}, {}, 1.0, true},              // the first iteration: 8 times
        {0.2, {0.1, 30}, {}, 0.9, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextIterationFits(c.elapsed, c.last, c.beforeLast, c.limit), c.fits)
            << c.elapsed << " " << c.last.seconds << " " << c.last.nodes << " " << c.beforeLast.nodes << " " << c.limit;
    }
}

}  // namespace
