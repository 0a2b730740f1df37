/*
 * Scores the position as material plus positional sum of the side to move minus the opponent's,
 * then lets a stored result replace or limit that score when settings.ttValue is on.
 */
#include "eval/evaluate.h"

#include "base/settings.h"
#include "board/position.h"

// Only the low 16 bits of the material sums take part.
int16_t TightenedBalance(const TtResult* stored) {
    const int side = sideToMove;
    const int other = 1 - side;
    const int16_t score = static_cast<int16_t>(static_cast<uint16_t>(material[side]) + positionalSum[side] -
                                               static_cast<uint16_t>(material[other]) - positionalSum[other]);
    if (stored != nullptr && settings.ttValue) {
        if (stored->flag == ExactValue) return stored->value;
        // With a score of 50, an upper bound of 30 gives 30, while one of 80 leaves 50.
        if (stored->flag == UpperBound) return stored->value < score ? stored->value : score;
        if (stored->flag == LowerBound) return stored->value > score ? stored->value : score;
    }
    return score;
}
