#include "board/movegen.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/fatal.h"
#include "board/lineattacks.h"
#include "board/moves.h"
#include "board/position.h"
#include "board/rays.h"

namespace {

// Ranks and the forward step as seen by each colour, Black first.
constexpr int seventhRank[2] = {2, 7};
constexpr int thirdRank[2] = {6, 3};
constexpr int16_t forward[2] = {-16, 16};
constexpr PieceCode promotionKinds[4] = {Queen, Knight, Rook, Bishop};

constexpr int FileStep = 16;       // a pawn's push runs along the file

// The helpers write through a local cursor: a byte-sized count in memory would
// alias every move stored and be reloaded each time. Functions that may stay
// out of line take the cursor by value and return it: a cursor whose address
// is taken lives in memory. A record is built as one 64-bit word (field order,
// little-endian, the padding byte zero) and stored at once.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Move, to) == 2 && offsetof(Move, captured) == 4 && offsetof(Move, promotion) == 5 &&
              offsetof(Move, flags) == 6);
inline void Add(Move*& out, Square from, Square to, PieceCode captured, PieceCode promotion, uint8_t flags) {
    const uint64_t word = uint64_t{from} | uint64_t{to} << 16 | uint64_t{captured} << 32 |
                          uint64_t{promotion} << 40 | uint64_t{flags} << 48;
    memcpy(out++, &word, sizeof word);
}

// The helpers generate for one side, Us, fixed at compile time: its tables
// and ranks are then constants.

// An enemy of Us on a square known to hold something: White's pieces are the
// odd codes, and OffBoard is even.
static_assert((OffBoard & WhiteBit) == 0);
template <int Us>
constexpr bool HoldsEnemy(PieceCode code) {
    return Us == White ? (code & (WhiteBit | OffBoard)) == 0 : (code & WhiteBit) != 0;
}

template <int Us>
inline void AddPromotions(Move*& out, Square from, Square to, PieceCode captured) {
    const uint8_t flags = captured != Empty ? Capture | Promotion : Promotion;
    for (PieceCode kind : promotionKinds) Add(out, from, to, captured, MakePiece(Us, kind), flags);
}

template <int Us>
inline void AddStepOrCapture(Move*& out, Square from, Square to) {
    const PieceCode code = board[to];
    if (code == Empty)
        Add(out, from, to, Empty, Empty, 0);
    else if (HoldsEnemy<Us>(code))
        Add(out, from, to, code, Empty, Capture);
}

template <int Us, int Slots>
inline void SlideAlong(Square from, const Square (&ray)[Slots], Move*& out) {
    for (int i = 0; i < Slots; ++i) {
        const Square to = ray[i];
        if (to == NoSquare) return;
        const PieceCode code = board[to];
        if (code == Empty) {
            Add(out, from, to, Empty, Empty, 0);
            continue;
        }
        if (HoldsEnemy<Us>(code)) Add(out, from, to, code, Empty, Capture);
        return;
    }
}

template <int Us, int Slots>
void SliderMoves(const ChecksAndPins& checks, Square from, const Square (&rays)[4][Slots], const int16_t* directions,
                 Move*& out) {
    const int16_t pin = PinDirection(checks, from);
    if (pin == 0) {  // nearly every piece: no direction to test
#pragma GCC unroll 4
        for (int d = 0; d < 4; ++d) SlideAlong<Us>(from, rays[d], out);
        return;
    }
    for (int d = 0; d < 4; ++d)
        if (PinAllows(pin, directions[d])) SlideAlong<Us>(from, rays[d], out);
}

// The targets lie beside the square ahead, the higher file first (the order
// of pawnCaptureOffsets); one off the board holds OffBoard. The en-passant
// square is always empty. Most pawns have nothing to take, which one mask
// test tells for both squares (the en-passant square has no bit when there
// is none).
template <int Us>
inline void PawnCaptures(const ChecksAndPins& checks, Square from, Move*& out, Square ep) {
    if ((pawnCaptureMasks[Us][from] & (colourSets[1 - Us] | squareBits[ep])) == 0) return;
    for (int side : {1, -1}) {
        const int offset = forward[Us] + side;
        const Square to = static_cast<Square>(from + offset);
        const PieceCode code = board[to];
        if (code == Empty) {
            if (to == ep && PinAllows(PinDirection(checks, from), offset) &&
                !EnPassantExposesKing(from, static_cast<Square>(to - forward[Us])))
                Add(out, from, to, MakePiece(1 - Us, Pawn), Empty, EnPassant | Capture);
        } else if (HoldsEnemy<Us>(code) && PinAllows(PinDirection(checks, from), offset)) {
            if (RankOf(from) == seventhRank[Us])
                AddPromotions<Us>(out, from, to, code);
            else
                Add(out, from, to, code, Empty, Capture);
        }
    }
}

// The moves of `pieces`, knights or sliders, onto `target` that a piece of
// their kind reaches from there, in the order of the mailbox walks from the
// target: knights in jump order, then sliders in line order.
inline Move* ArrivalsInOrder(uint64_t knights, uint64_t sliders, Square target, PieceCode captured, Move* out) {
    const uint8_t flags = captured != Empty ? Capture : 0;
    for (uint64_t* group : {&knights, &sliders}) {
        uint64_t pieces = *group;
        if (pieces == 0) continue;
        if ((pieces & (pieces - 1)) == 0) {  // one, the common case
            Add(out, SquareOfBit(std::countr_zero(pieces)), target, captured, Empty, flags);
            continue;
        }
        unsigned places = 0;
        Square at[8];
        for (; pieces != 0; pieces &= pieces - 1) {
            const Square from = SquareOfBit(std::countr_zero(pieces));
            const int place = stepIndexes[LineIndex(from, target)];
            places |= 1u << place;
            at[place] = from;
        }
        for (; places != 0; places &= places - 1) Add(out, at[std::countr_zero(places)], target, captured, Empty, flags);
    }
    return out;
}

// The knights and sliders of `us` that may answer a single check: a pinned
// piece may not, as its line and the checking line meet only at the king.
struct Answerers {
    uint64_t knights;
    uint64_t diagonal;
    uint64_t orthogonal;
};

// The answerers that reach `target`, each by its kind, as ArrivalsInOrder
// lists them.
inline Move* AnswerersReaching(const Answerers& answerers, Square target, PieceCode captured, Move* out) {
    const uint64_t knights = knightMasks[target] & answerers.knights;
    const uint64_t* spans = lineSpans[target];
    uint64_t sliders = 0;
    if ((spans[DiagonalSpan] & answerers.diagonal) != 0) sliders |= DiagonalAttacks(target, occupied) & answerers.diagonal;
    if ((spans[OrthogonalSpan] & answerers.orthogonal) != 0)
        sliders |= OrthogonalAttacks(target, occupied) & answerers.orthogonal;
    if ((knights | sliders) == 0) return out;
    return ArrivalsInOrder(knights, sliders, target, captured, out);
}

template <int Us>
void PawnMoves(const ChecksAndPins& checks, Square from, Move*& out, Square ep) {
    const Square ahead = static_cast<Square>(from + forward[Us]);
    if (PinAllows(PinDirection(checks, from), FileStep) && board[ahead] == Empty) {
        if (RankOf(from) == seventhRank[Us]) {
            AddPromotions<Us>(out, from, ahead, Empty);
        } else {
            Add(out, from, ahead, Empty, Empty, 0);
            // NoSquare off the start rank, whose entry is OffBoard.
            const Square twoAhead = pawnSteps[Us][from].doubleStep;
            if (board[twoAhead] == Empty) Add(out, from, twoAhead, Empty, Empty, DoubleStep);
        }
    }
    PawnCaptures<Us>(checks, from, out, ep);
}

// The rights bits stand for king and rook on their home squares; the
// b-square, which only the rook crosses, need only be empty.
template <int Us>
inline bool CastlingOpen(bool kingSide, uint8_t rights) {
    if (!(rights & CastlingRight(Us, kingSide))) return false;
    constexpr int them = 1 - Us;
    constexpr Square e = Us == White ? MakeSquare(5, 1) : MakeSquare(5, 8);
    if (kingSide) {
        const Square f = e + 1, g = e + 2;
        return board[f] == Empty && board[g] == Empty && !IsAttacked(f, them, occupied) &&
               !IsAttacked(g, them, occupied);
    }
    const Square d = e - 1, c = e - 2, b = e - 3;
    return board[d] == Empty && board[c] == Empty && board[b] == Empty && !IsAttacked(d, them, occupied) &&
           !IsAttacked(c, them, occupied);
}

// Inlined: called once per generation, and a call costs the generator its
// registers. The steps are the king's mask less its own pieces and, in check,
// the checking lines; each is tested in the mailbox order, the orthogonal
// steps first, each way in direction order. Out of check castling is tried.
template <int Us, bool InCheck>
[[gnu::always_inline]] inline Move* KingMoves(const ChecksAndPins& checks, Square king, Move* out) {
    constexpr int them = 1 - Us;
    uint64_t steps = kingMasks[king] & ~colourSets[Us];
    if (InCheck) steps &= ~CheckingLineSteps(checks, king);
    unsigned places = 0;
    Square at[8];
    for (; steps != 0; steps &= steps - 1) {
        const Square to = SquareOfBit(std::countr_zero(steps));
        const int place = (stepIndexes[LineIndex(to, king)] + 4) & 7;
        places |= 1u << place;
        at[place] = to;
    }
    for (; places != 0; places &= places - 1) {
        const Square to = at[std::countr_zero(places)];
        if (IsAttacked(to, them, occupied)) continue;
        const PieceCode code = board[to];
        Add(out, king, to, code, Empty, code != Empty ? Capture : 0);
    }
    // Most kings have lost both rights: one test for both wings.
    const uint8_t rights = castlingRights[ply] & (CastlingRight(Us, true) | CastlingRight(Us, false));
    if (InCheck || rights == 0) return out;
    constexpr Square e = Us == White ? MakeSquare(5, 1) : MakeSquare(5, 8);
    if (CastlingOpen<Us>(true, rights)) Add(out, e, static_cast<Square>(e + 2), Empty, Empty, CastleShort);
    if (CastlingOpen<Us>(false, rights)) Add(out, e, static_cast<Square>(e - 2), Empty, Empty, CastleLong);
    return out;
}

template <int Us>
Move* PawnCapturesOf(const ChecksAndPins& checks, const Checker& checker, Move* out) {
    constexpr int them = 1 - Us;
    const Square target = checker.square;
    constexpr PieceCode pawn = MakePiece(Us, Pawn);
    for (int k = 0; k < 2; ++k) {
        const Square from = pawnCaptureSquares[them][target][k];
        if (from == NoSquare || board[from] != pawn ||
            !PinAllows(PinDirection(checks, from), pawnCaptureOffsets[them][k]))
            continue;
        if (RankOf(from) == seventhRank[Us])
            AddPromotions<Us>(out, from, target, board[target]);
        else
            Add(out, from, target, board[target], Empty, Capture);
    }
    // The checker may be the pawn that has just made its double step.
    const Square passed = static_cast<Square>(target + forward[Us]);
    if (epSquare[ply] != passed) return out;
    for (int side : {1, -1}) {
        const Square from = static_cast<Square>(target + side);
        if (board[from] == pawn && PinAllows(PinDirection(checks, from), passed - from))
            Add(out, from, passed, board[target], Empty, EnPassant | Capture);
    }
    return out;
}

template <int Us>
Move* PawnMovesTo(const ChecksAndPins& checks, Square target, Move* out) {
    constexpr int them = 1 - Us;
    Square from = pawnSteps[them][target].single;
    uint8_t flags = 0;
    if (board[from] == Empty && RankOf(from) == thirdRank[Us]) {
        from = pawnSteps[them][from].single;
        flags = DoubleStep;
    }
    if (board[from] != MakePiece(Us, Pawn) || !PinAllows(PinDirection(checks, from), FileStep)) return out;
    if (RankOf(from) == seventhRank[Us])
        AddPromotions<Us>(out, from, target, Empty);
    else
        Add(out, from, target, Empty, Empty, flags);
    return out;
}

// Answers to a single check: take the checker, block its line square by
// square from the king outwards, or move the king.
template <int Us>
Move* Evasions(const ChecksAndPins& checks, Move* out) {
    // Read once: each move stored could alias the checker and the board.
    const Checker checker = checks.checkers[0];
    const Square king = kingSquare[Us];
    const Square target = checker.square;
    const PieceCode captured = board[target];
    const uint64_t free = ~checks.pinned;
    const Answerers answerers{PieceSet(Us, Knight) & free, DiagonalSliderSet(Us) & free,
                              OrthogonalSliderSet(Us) & free};
    out = PawnCapturesOf<Us>(checks, checker, out);
    out = AnswerersReaching(answerers, target, captured, out);
    if (checker.direction != 0) {
        for (Square s = static_cast<Square>(king + checker.direction); s != target;
             s = static_cast<Square>(s + checker.direction)) {
            out = PawnMovesTo<Us>(checks, s, out);
            out = AnswerersReaching(answerers, s, Empty, out);
        }
    }
    return KingMoves<Us, true>(checks, king, out);
}

// The quiescence search's pawn moves: captures, and pushes that promote.
template <int Us>
Move* PawnCapturesAndPromotions(const ChecksAndPins& checks, Square from, Move* out, Square ep) {
    if (RankOf(from) == seventhRank[Us] && PinAllows(PinDirection(checks, from), FileStep)) {
        const Square to = pawnSteps[Us][from].single;
        if (board[to] == Empty) AddPromotions<Us>(out, from, to, Empty);
    }
    PawnCaptures<Us>(checks, from, out, ep);
    return out;
}

// The public pieces append to a caller's buffer and byte count.
template <typename Generate>
inline void AppendTo(Move* buffer, uint8_t& count, Generate generate) {
    count = static_cast<uint8_t>(generate(buffer + count) - buffer);
}

// Checkers and pins first; then, by the number of checkers, every piece's
// moves, the evasions, or the king's moves alone.
template <int Us>
uint8_t GenerateFor(Move* buffer) {
    Move* out = buffer;
    const Square ep = epSquare[ply];
    const int pieces = pieceCount[Us];
    const ChecksAndPins checks = FindChecksAndPins();
    if (checks.checkCount == 0) {
        for (int i = 0; i < pieces; ++i) {
            const Square from = pieceList[Us][i].square;
            const PieceCode code = pieceList[Us][i].code;
            if (code & Pawn) {
                PawnMoves<Us>(checks, from, out, ep);
            } else if (code & Knight) {
                if ((checks.pinned & squareBits[from]) != 0) continue;
                for (Square to : knightSteps[from]) {
                    if (to == NoSquare) break;
                    AddStepOrCapture<Us>(out, from, to);
                }
            } else if (code & King) {
                out = KingMoves<Us, false>(checks, from, out);
            } else {
                if (code & DiagonalSliders)
                    SliderMoves<Us>(checks, from, diagonalRays[from], diagonalDirections, out);
                if (code & OrthogonalSliders)
                    SliderMoves<Us>(checks, from, orthogonalRays[from], orthogonalDirections, out);
            }
        }
    } else if (checks.checkCount == 1) {
        out = Evasions<Us>(checks, out);
    } else if (checks.checkCount == 2) {
        out = KingMoves<Us, true>(checks, kingSquare[Us], out);
    } else {
        printf("ERROR: %d times in check\n", checks.checkCount);
        EndProgram();
    }
    return static_cast<uint8_t>(out - buffer);
}

}  // namespace

bool CastlingIsLegal(int us, bool kingSide) {
    const uint8_t rights = castlingRights[ply];
    return us == White ? CastlingOpen<White>(kingSide, rights) : CastlingOpen<Black>(kingSide, rights);
}

void GeneratePawnCaptures(const ChecksAndPins& checks, Square from, int us, Square ep, Move* buffer,
                          uint8_t& count) {
    AppendTo(buffer, count, [&](Move* out) {
        return us == White ? PawnCapturesAndPromotions<White>(checks, from, out, ep)
                           : PawnCapturesAndPromotions<Black>(checks, from, out, ep);
    });
}

namespace {

inline void AddCapture(Move* buffer, uint8_t& count, Square from, Square to) {
    buffer[count++] = Move{from, to, board[to], Empty, Capture};
}

// The captures of a knight or a slider on `from`, onto `targets` (at most one
// per line or jump), in the order of the mailbox walk. Out of line: most
// pieces have one, which the caller adds itself.
[[gnu::noinline]] void AddCapturesInOrder(Move* buffer, uint8_t& count, Square from, uint64_t targets) {
    unsigned places = 0;
    Square at[8];
    for (; targets != 0; targets &= targets - 1) {
        const Square to = SquareOfBit(std::countr_zero(targets));
        const int place = stepIndexes[LineIndex(to, from)];
        places |= 1u << place;
        at[place] = to;
    }
    for (; places != 0; places &= places - 1) AddCapture(buffer, count, from, at[std::countr_zero(places)]);
}

// The king takes only undefended pieces, orthogonal steps first, each in
// direction order; the attack test looks through its square, so that a slider
// behind it still counts as defending the square it steps to.
void KingCaptures(Square king, int side, uint64_t targets, Move* buffer, uint8_t& count) {
    const uint64_t withoutKing = occupied ^ squareBits[king];
    unsigned places = 0;
    Square at[8];
    for (; targets != 0; targets &= targets - 1) {
        const Square to = SquareOfBit(std::countr_zero(targets));
        const int place = (stepIndexes[LineIndex(to, king)] + 4) & 7;
        places |= 1u << place;
        at[place] = to;
    }
    for (; places != 0; places &= places - 1) {
        const Square to = at[std::countr_zero(places)];
        if (!IsAttacked(to, 1 - side, withoutKing)) AddCapture(buffer, count, king, to);
    }
}

// Out of check: captures and promotions of every piece, in piece-list order.
// Each knight's and slider's captures are its attack set on the enemy's
// pieces, found kind by kind and kept by the piece's list place; the pawns
// with a capture or a promotion are found for all pawns at once. Only the
// pieces with something to take are then visited, in list order, which spares
// the visit of most pieces and the branch that tells their kinds apart.
template <int Us>
void CapturesFor(const ChecksAndPins& checks, Move* buffer, uint8_t& count) {
    constexpr int side = Us;
    const Square ep = epSquare[ply];
    const uint64_t enemies = colourSets[1 - side];
    const uint64_t occupancy = occupied;
    uint64_t targets[MaxPieces];
    uint32_t places = 0;
    const auto keep = [&](Square from, uint64_t onto) {
        const int place = pieceIndex[from];
        targets[place] = onto;
        places |= (onto != 0 ? 1u : 0u) << place;
    };
    for (uint64_t set = PieceSet(side, Knight); set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        keep(from, knightMasks[from] & enemies);
    }
    for (uint64_t set = PieceSet(side, Bishop); set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        keep(from, DiagonalAttacks(from, occupancy) & enemies);
    }
    for (uint64_t set = PieceSet(side, Rook); set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        keep(from, OrthogonalAttacks(from, occupancy) & enemies);
    }
    for (uint64_t set = PieceSet(side, Queen); set != 0; set &= set - 1) {
        const Square from = SquareOfBit(std::countr_zero(set));
        keep(from, (DiagonalAttacks(from, occupancy) | OrthogonalAttacks(from, occupancy)) & enemies);
    }
    // A pinned knight has no move; a pinned slider moves only along the line
    // from its king (towards the king its own king stops it).
    const uint64_t pawns = PieceSet(side, Pawn);
    for (uint64_t pinned = checks.pinned & ~pawns; pinned != 0; pinned &= pinned - 1) {
        const Square from = SquareOfBit(std::countr_zero(pinned));
        const int place = pieceIndex[from];
        const int line = LineTowards(from, checks.king);
        targets[place] &= IsKind(board[from], Knight) ? 0 : rayMasks[checks.king][line];
        if (targets[place] == 0) places &= ~(1u << place);
    }
    const Square king = kingSquare[side];
    const uint64_t kingTargets = kingMasks[king] & enemies;
    if (kingTargets != 0) keep(king, kingTargets);
    // The en-passant square has no bit when there is none.
    uint32_t pawnPlaces = 0;
    for (uint64_t set = PawnsAttacking(pawns, enemies | squareBits[ep], side) | (pawns & PromotingRankBits[side]);
         set != 0; set &= set - 1)
        pawnPlaces |= 1u << pieceIndex[SquareOfBit(std::countr_zero(set))];
    places |= pawnPlaces;
    for (; places != 0; places &= places - 1) {
        const int place = std::countr_zero(places);
        const Square from = pieceList[side][place].square;
        if ((pawnPlaces >> place) & 1) {
            AppendTo(buffer, count, [&](Move* out) { return PawnCapturesAndPromotions<Us>(checks, from, out, ep); });
        } else if (from == king) {
            KingCaptures(king, side, targets[place], buffer, count);
        } else if ((targets[place] & (targets[place] - 1)) == 0) {
            AddCapture(buffer, count, from, SquareOfBit(std::countr_zero(targets[place])));
        } else {
            AddCapturesInOrder(buffer, count, from, targets[place]);
        }
    }
}

}  // namespace

void GenerateCaptures(const ChecksAndPins& checks, Move* buffer, uint8_t& count) {
    if (sideToMove == White)
        CapturesFor<White>(checks, buffer, count);
    else
        CapturesFor<Black>(checks, buffer, count);
}

void GenerateKingMoves(const ChecksAndPins& checks, Move* buffer, uint8_t& count) {
    const Square king = checks.king;
    AppendTo(buffer, count, [&](Move* out) {
        if (checks.checkCount != 0)
            return sideToMove == White ? KingMoves<White, true>(checks, king, out)
                                       : KingMoves<Black, true>(checks, king, out);
        return sideToMove == White ? KingMoves<White, false>(checks, king, out)
                                   : KingMoves<Black, false>(checks, king, out);
    });
}

void GenerateEvasions(const ChecksAndPins& checks, Move* buffer, uint8_t& count) {
    AppendTo(buffer, count, [&](Move* out) {
        return sideToMove == White ? Evasions<White>(checks, out) : Evasions<Black>(checks, out);
    });
}

uint8_t GenerateMovesInto(Move* buffer) {
    return sideToMove == White ? GenerateFor<White>(buffer) : GenerateFor<Black>(buffer);
}

uint8_t GenerateCountedMovesInto(Move* buffer) {
    const uint8_t n = GenerateMovesInto(buffer);
    ++generatorCalls;
    movesGenerated += n;
    return n;
}

void GenerateMoves(uint8_t& count, Move*& list) {
    Move buffer[MoveBufferSize];
    const uint8_t n = GenerateCountedMovesInto(buffer);
    count = n;
    if (n == 0) return;
    list = AllocateMoveList(n);
    memcpy(list, buffer, sizeof(Move) * n);
}
