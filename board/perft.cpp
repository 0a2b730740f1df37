/*
 * Walks the move tree on the one global position: each move is made, the subtree below it is
 * counted, and the move is taken back before the next one.
 */
#include "board/perft.h"

#include "board/makemove.h"
#include "board/movegen.h"

uint64_t Perft(int depth) {
    if (depth <= 0) return 1;
    // Each level keeps its moves on its own stack: nothing is allocated.
    Move moves[MoveBufferSize];
    const uint8_t count = GenerateMovesInto(moves);
    if (depth == 1) return count;
    uint64_t nodes = 0;
    for (int i = 0; i < count; ++i) {
        MakeMove(moves[i]);
        nodes += Perft(depth - 1);
        UnmakeMove();
    }
    return nodes;
}

std::string CoordinateText(const Move& move) {
    static constexpr char promotionLetters[] = "nbrq";
    std::string text{static_cast<char>('a' + FileOf(move.from) - 1), static_cast<char>('0' + RankOf(move.from)),
                     static_cast<char>('a' + FileOf(move.to) - 1), static_cast<char>('0' + RankOf(move.to))};
    // A pawn has kind index 0 and no letter here, hence the shift by one: a knight reads letter 0,
    // 'n', a queen letter 3, 'q'.
    if (move.flags & Promotion) text += promotionLetters[KindIndex(move.promotion) - 1];
    return text;
}
