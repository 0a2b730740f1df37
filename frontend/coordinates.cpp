/*
 * Finds a move from its coordinates by writing each generated move as text and comparing, without
 * parsing squares.
 */
#include "frontend/coordinates.h"

#include <cctype>
#include <cstring>
#include <string>

#include "board/movegen.h"
#include "board/moves.h"

namespace {

constexpr size_t SquaresLength = 4;  // e2e4
constexpr size_t PromotionLength = 5;  // e7e8q

}  // namespace

bool FindCoordinateMove(const char* text, Move& move) {
    // One character past the longest form is kept, so e7e8qq fails the length test instead of
    // passing as e7e8q.
    std::string wanted(text, strnlen(text, PromotionLength + 1));
    if (wanted.size() != SquaresLength && wanted.size() != PromotionLength) return false;
    for (char& c : wanted) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const std::string asQueen = wanted + "q";
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        const std::string candidate = CoordinateText(list[i]);
        // Given e7e8, the candidate e7e8q matches too; a text of five characters must match
        // exactly.
        if (candidate == wanted || (wanted.size() == SquaresLength && candidate == asQueen)) {
            move = list[i];
            found = true;
        }
    }
    if (count > 0) FreeMoveList(list);
    return found;
}
