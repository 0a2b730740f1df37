#include "board/perft.h"

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/moves.h"

uint64_t Perft(int depth) {
    if (depth <= 0) return 1;
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    if (count == 0) return 0;
    uint64_t nodes = 0;
    if (depth == 1) {
        nodes = count;
    } else {
        for (int i = 0; i < count; ++i) {
            MakeMove(list[i]);
            nodes += Perft(depth - 1);
            UnmakeMove();
        }
    }
    FreeMoveList(list);
    return nodes;
}

std::string CoordinateText(const Move& move) {
    static constexpr char promotionLetters[] = "nbrq";
    std::string text{static_cast<char>('a' + FileOf(move.from) - 1), static_cast<char>('0' + RankOf(move.from)),
                     static_cast<char>('a' + FileOf(move.to) - 1), static_cast<char>('0' + RankOf(move.to))};
    if (move.flags & Promotion) text += promotionLetters[KindIndex(move.promotion) - 1];
    return text;
}
