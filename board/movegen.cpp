#include "board/movegen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/fatal.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/rays.h"

namespace {

// Ranks and the forward step as seen by each colour, Black first.
constexpr int seventhRank[2] = {2, 7};
constexpr int thirdRank[2] = {6, 3};
constexpr int enPassantRank[2] = {4, 5};
constexpr int16_t forward[2] = {-16, 16};
constexpr PieceCode promotionKinds[4] = {Queen, Knight, Rook, Bishop};

constexpr int DirectionPlus1 = 2;   // index of +1 in orthogonalDirections
constexpr int DirectionMinus1 = 3;  // index of -1

inline void Add(Move* buffer, uint8_t& count, Square from, Square to, PieceCode captured, PieceCode promotion,
                uint8_t flags) {
    buffer[count++] = Move{from, to, captured, promotion, flags};
}

inline void AddPromotions(Move* buffer, uint8_t& count, Square from, Square to, PieceCode captured, int us) {
    const uint8_t flags = captured != Empty ? Capture | Promotion : Promotion;
    for (PieceCode kind : promotionKinds) Add(buffer, count, from, to, captured, MakePiece(us, kind), flags);
}

inline bool IsEnemy(PieceCode code, int us) { return (code & KindBits) != 0 && ColourOf(code) != us; }

// A piece pinned along `pin` may still move along +-direction.
inline bool PinAllows(int16_t pin, int direction) { return pin == 0 || pin == direction || pin == -direction; }

inline void AddStepOrCapture(Move* buffer, uint8_t& count, Square from, Square to, int us) {
    const PieceCode code = board[to];
    if (code == Empty)
        Add(buffer, count, from, to, Empty, Empty, 0);
    else if (IsEnemy(code, us))
        Add(buffer, count, from, to, code, Empty, Capture);
}

template <int Slots>
void SliderMoves(Square from, const Square (&rays)[4][Slots], const int16_t* directions, Move* buffer,
                 uint8_t& count, int us) {
    const int16_t pin = pinDirection[from];
    for (int d = 0; d < 4; ++d) {
        if (!PinAllows(pin, directions[d])) continue;
        for (int i = 0; i < Slots; ++i) {
            const Square to = rays[d][i];
            if (to == NoSquare) break;
            const PieceCode code = board[to];
            if (code == Empty) {
                Add(buffer, count, from, to, Empty, Empty, 0);
                continue;
            }
            if (IsEnemy(code, us)) Add(buffer, count, from, to, code, Empty, Capture);
            break;
        }
    }
}

// An en-passant capture removes two pawns from the rank; when the king stands
// on that rank an enemy rook or queen may be waiting behind them.
bool EnPassantExposesKing(Square from, Square captured, int us) {
    const Square king = kingSquare[us];
    if (RankOf(king) != enPassantRank[us]) return false;
    const PieceCode mover = board[from];
    const PieceCode victim = board[captured];
    board[from] = Empty;
    board[captured] = Empty;
    bool exposed = false;
    for (int d : {DirectionPlus1, DirectionMinus1}) {
        Square square;
        PieceCode code;
        if (FirstPieceOnRay(orthogonalRays[king][d], OrthogonalSlots, square, code) && IsEnemy(code, us) &&
            (code & OrthogonalSliders) != 0)
            exposed = true;
    }
    board[from] = mover;
    board[captured] = victim;
    return exposed;
}

void PawnCaptures(Square from, Move* buffer, uint8_t& count, int us) {
    const int16_t pin = pinDirection[from];
    const bool promotes = RankOf(from) == seventhRank[us];
    for (int k = 0; k < 2; ++k) {
        if (!PinAllows(pin, pawnCaptureOffsets[us][k])) continue;
        const Square to = pawnCaptureSquares[us][from][k];
        if (to == epSquare[ply]) {
            if (!EnPassantExposesKing(from, static_cast<Square>(to - forward[us]), us))
                Add(buffer, count, from, to, MakePiece(1 - us, Pawn), Empty, EnPassant | Capture);
        } else if (IsEnemy(board[to], us)) {
            if (promotes)
                AddPromotions(buffer, count, from, to, board[to], us);
            else
                Add(buffer, count, from, to, board[to], Empty, Capture);
        }
    }
}

// Own sliders of `kinds` whose first contact along a line is `target`.
template <int Slots>
void SlidersReaching(Square target, PieceCode captured, const Square (&rays)[4][Slots], const int16_t* directions,
                     int excluded, PieceCode kinds, Move* buffer, uint8_t& count, int us) {
    const uint8_t flags = captured != Empty ? Capture : 0;
    for (int d = 0; d < 4; ++d) {
        if (directions[d] == excluded) continue;
        for (int i = 0; i < Slots; ++i) {
            const Square from = rays[d][i];
            if (from == NoSquare) break;
            const PieceCode code = board[from];
            if (code == Empty) continue;
            if ((code & kinds) != 0 && ColourOf(code) == us && PinAllows(pinDirection[from], directions[d]))
                Add(buffer, count, from, target, captured, Empty, flags);
            break;
        }
    }
}

void KnightsReaching(Square target, PieceCode captured, Move* buffer, uint8_t& count, int us) {
    const PieceCode knight = MakePiece(us, Knight);
    const uint8_t flags = captured != Empty ? Capture : 0;
    for (Square from : knightSteps[target]) {
        if (from == NoSquare) break;
        if (board[from] == knight && pinDirection[from] == 0) Add(buffer, count, from, target, captured, Empty, flags);
    }
}

}  // namespace

void GeneratePawnMoves(Square from, Move* buffer, uint8_t& count) {
    const int us = sideToMove;
    const int16_t pin = pinDirection[from];
    if (PinAllows(pin, 16)) {
        const PawnStep& step = pawnSteps[us][from];
        if (board[step.single] == Empty) {
            if (RankOf(from) == seventhRank[us]) {
                AddPromotions(buffer, count, from, step.single, Empty, us);
            } else {
                Add(buffer, count, from, step.single, Empty, Empty, 0);
                if (board[step.doubleStep] == Empty) Add(buffer, count, from, step.doubleStep, Empty, Empty, DoubleStep);
            }
        }
    }
    PawnCaptures(from, buffer, count, us);
}

void GeneratePawnCaptures(Square from, Move* buffer, uint8_t& count) {
    const int us = sideToMove;
    if (RankOf(from) == seventhRank[us] && PinAllows(pinDirection[from], 16)) {
        const Square to = pawnSteps[us][from].single;
        if (board[to] == Empty) AddPromotions(buffer, count, from, to, Empty, us);
    }
    PawnCaptures(from, buffer, count, us);
}

void GenerateKingMoves(Square king, Move* buffer, uint8_t& count) {
    const int us = sideToMove;
    const int them = 1 - us;
    const int16_t d0 = checkers[0].direction;
    const int16_t d1 = checkers[1].direction;
    auto step = [&](Square to, int16_t d) {
        if (to == NoSquare) return;
        const PieceCode code = board[to];
        if (code == Empty) {
            // The king hides its own square from IsAttacked: never along a checking line.
            if (d == d0 || d == d1 || -d == d0 || -d == d1) return;
            if (!IsAttacked(to, them)) Add(buffer, count, king, to, Empty, Empty, 0);
        } else if (IsEnemy(code, us)) {
            if (-d == d0 || -d == d1) return;
            if (!IsAttacked(to, them)) Add(buffer, count, king, to, code, Empty, Capture);
        }
    };
    for (int d = 0; d < 4; ++d) step(orthogonalRays[king][d][0], orthogonalDirections[d]);
    for (int d = 0; d < 4; ++d) step(diagonalRays[king][d][0], diagonalDirections[d]);
    if (checkCount != 0) return;

    // Castling: the rights bits stand for king and rook on their home squares.
    const Square e = us == White ? MakeSquare(5, 1) : MakeSquare(5, 8);
    const Square f = e + 1, g = e + 2, d = e - 1, c = e - 2, b = e - 3;
    const uint8_t rights = castlingRights[ply];
    const uint8_t shortRight = us == White ? WhiteShortRight : BlackShortRight;
    const uint8_t longRight = us == White ? WhiteLongRight : BlackLongRight;
    if ((rights & shortRight) && board[f] == Empty && board[g] == Empty && !IsAttacked(f, them) &&
        !IsAttacked(g, them))
        Add(buffer, count, e, static_cast<Square>(g), Empty, Empty, CastleShort);
    if ((rights & longRight) && board[d] == Empty && board[c] == Empty && board[b] == Empty && !IsAttacked(d, them) &&
        !IsAttacked(c, them))
        Add(buffer, count, e, static_cast<Square>(c), Empty, Empty, CastleLong);
}

void PawnCapturesOfChecker(const Checker& checker, Move* buffer, uint8_t& count) {
    const int us = sideToMove;
    const int them = 1 - us;
    const Square target = checker.square;
    const PieceCode pawn = MakePiece(us, Pawn);
    for (int k = 0; k < 2; ++k) {
        const Square from = pawnCaptureSquares[them][target][k];
        if (from == NoSquare || board[from] != pawn || !PinAllows(pinDirection[from], pawnCaptureOffsets[them][k]))
            continue;
        if (RankOf(from) == seventhRank[us])
            AddPromotions(buffer, count, from, target, board[target], us);
        else
            Add(buffer, count, from, target, board[target], Empty, Capture);
    }
    // The checker may be the pawn that has just made its double step.
    const Square passed = static_cast<Square>(target + forward[us]);
    if (epSquare[ply] != passed) return;
    for (int side : {1, -1}) {
        const Square from = static_cast<Square>(target + side);
        if (board[from] == pawn && PinAllows(pinDirection[from], passed - from))
            Add(buffer, count, from, passed, board[target], Empty, EnPassant | Capture);
    }
}

void KnightCapturesOfChecker(const Checker& checker, Move* buffer, uint8_t& count) {
    KnightsReaching(checker.square, board[checker.square], buffer, count, sideToMove);
}

void DiagonalCapturesOfChecker(const Checker& checker, Move* buffer, uint8_t& count) {
    SlidersReaching(checker.square, board[checker.square], diagonalRays[checker.square], diagonalDirections,
                    -checker.direction, DiagonalSliders, buffer, count, sideToMove);
}

void OrthogonalCapturesOfChecker(const Checker& checker, Move* buffer, uint8_t& count) {
    SlidersReaching(checker.square, board[checker.square], orthogonalRays[checker.square], orthogonalDirections,
                    -checker.direction, OrthogonalSliders, buffer, count, sideToMove);
}

void PawnMovesToSquare(Square target, Move* buffer, uint8_t& count) {
    const int us = sideToMove;
    const int them = 1 - us;
    Square from = pawnSteps[them][target].single;
    uint8_t flags = 0;
    if (board[from] == Empty && RankOf(from) == thirdRank[us]) {
        from = pawnSteps[them][from].single;
        flags = DoubleStep;
    }
    if (board[from] != MakePiece(us, Pawn) || !PinAllows(pinDirection[from], 16)) return;
    if (RankOf(from) == seventhRank[us])
        AddPromotions(buffer, count, from, target, Empty, us);
    else
        Add(buffer, count, from, target, Empty, Empty, flags);
}

void KnightMovesToSquare(Square target, Move* buffer, uint8_t& count) {
    KnightsReaching(target, Empty, buffer, count, sideToMove);
}

void DiagonalMovesToSquare(Square target, Move* buffer, uint8_t& count) {
    SlidersReaching(target, Empty, diagonalRays[target], diagonalDirections, 0, DiagonalSliders, buffer, count,
                    sideToMove);
}

void OrthogonalMovesToSquare(Square target, Move* buffer, uint8_t& count) {
    SlidersReaching(target, Empty, orthogonalRays[target], orthogonalDirections, 0, OrthogonalSliders, buffer, count,
                    sideToMove);
}

// Answers to a single check: take the checker, block its line square by
// square from the king outwards, or move the king.
void GenerateEvasions(Move* buffer, uint8_t& count) {
    const Checker& checker = checkers[0];
    const Square king = kingSquare[sideToMove];
    PawnCapturesOfChecker(checker, buffer, count);
    KnightCapturesOfChecker(checker, buffer, count);
    DiagonalCapturesOfChecker(checker, buffer, count);
    OrthogonalCapturesOfChecker(checker, buffer, count);
    if (checker.direction != 0) {
        for (Square s = static_cast<Square>(king + checker.direction); s != checker.square;
             s = static_cast<Square>(s + checker.direction)) {
            PawnMovesToSquare(s, buffer, count);
            KnightMovesToSquare(s, buffer, count);
            DiagonalMovesToSquare(s, buffer, count);
            OrthogonalMovesToSquare(s, buffer, count);
        }
    }
    GenerateKingMoves(king, buffer, count);
}

// 1. Find checkers and pins. 2. Generate by the number of checkers: every
// piece's moves, evasions, or king moves alone. 3. Hand over an exact-size list.
void GenerateMoves(uint8_t& count, Move*& list) {
    Move buffer[MoveBufferSize];
    uint8_t n = 0;
    const int us = sideToMove;
    FindChecksAndPins();
    if (checkCount == 0) {
        for (int i = 0; i < pieceCount[us]; ++i) {
            const Square from = pieceList[us][i].square;
            const PieceCode code = pieceList[us][i].code;
            if (code & Pawn) {
                GeneratePawnMoves(from, buffer, n);
            } else if (code & Knight) {
                if (pinDirection[from] != 0) continue;
                for (Square to : knightSteps[from]) {
                    if (to == NoSquare) break;
                    AddStepOrCapture(buffer, n, from, to, us);
                }
            } else if (code & King) {
                GenerateKingMoves(from, buffer, n);
            } else {
                if (code & DiagonalSliders) SliderMoves(from, diagonalRays[from], diagonalDirections, buffer, n, us);
                if (code & OrthogonalSliders)
                    SliderMoves(from, orthogonalRays[from], orthogonalDirections, buffer, n, us);
            }
        }
    } else if (checkCount == 1) {
        GenerateEvasions(buffer, n);
    } else if (checkCount == 2) {
        GenerateKingMoves(kingSquare[us], buffer, n);
    } else {
        printf("ERROR: %d times in check\n", checkCount);
        EndProgram();
    }
    count = n;
    ++generatorCalls;
    movesGenerated += n;
    if (n == 0) return;
    list = AllocateMoveList(n);
    memcpy(list, buffer, sizeof(Move) * n);
}
