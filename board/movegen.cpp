#include "board/movegen.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/fatal.h"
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
// square is always empty.
template <int Us>
inline void PawnCaptures(const ChecksAndPins& checks, Square from, Move*& out, Square ep) {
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

// Own sliders of `kinds` whose first contact along a line is `target`, on the
// lines from FirstLine on (0 diagonal, 4 orthogonal).
template <int Us, int FirstLine>
Move* SlidersReaching(const ChecksAndPins& checks, Square target, PieceCode captured, const int16_t* directions,
                      int excluded, PieceCode kinds, Move* out) {
    const uint8_t flags = captured != Empty ? Capture : 0;
    for (int d = 0; d < 4; ++d) {
        if (directions[d] == excluded) continue;
        const Square from = FirstOccupied(target, FirstLine + d, occupied);
        if (from == NoSquare) continue;
        const PieceCode code = board[from];
        if ((code & kinds) != 0 && ColourOf(code) == Us && PinAllows(PinDirection(checks, from), directions[d]))
            Add(out, from, target, captured, Empty, flags);
    }
    return out;
}

template <int Us>
Move* KnightsReaching(const ChecksAndPins& checks, Square target, PieceCode captured, Move* out) {
    const PieceCode knight = MakePiece(Us, Knight);
    const uint8_t flags = captured != Empty ? Capture : 0;
    for (Square from : knightSteps[target]) {
        if (from == NoSquare) break;
        if (board[from] == knight && (checks.pinned & squareBits[from]) == 0)
            Add(out, from, target, captured, Empty, flags);
    }
    return out;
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
// registers. Out of check no line is a checking line and castling is tried.
template <int Us, bool InCheck>
[[gnu::always_inline]] inline Move* KingMoves(const ChecksAndPins& checks, Square king, Move* out) {
    constexpr int them = 1 - Us;
    const int16_t d0 = InCheck ? checks.checkers[0].direction : 0;
    const int16_t d1 = InCheck ? checks.checkers[1].direction : 0;
    // A step off the board finds OffBoard, neither empty nor an enemy.
    auto step = [&](int16_t d) {
        const Square to = static_cast<Square>(king + d);
        const PieceCode code = board[to];
        if (code == Empty) {
            // The king's own square still blocks the attack test: a step along
            // a checking line is refused without one.
            if (InCheck && (d == d0 || d == d1 || -d == d0 || -d == d1)) return;
            if (!IsAttacked(to, them, occupied)) Add(out, king, to, Empty, Empty, 0);
        } else if (HoldsEnemy<Us>(code)) {
            if (InCheck && (-d == d0 || -d == d1)) return;
            if (!IsAttacked(to, them, occupied)) Add(out, king, to, code, Empty, Capture);
        }
    };
    for (int d = 0; d < 4; ++d) step(orthogonalDirections[d]);
    for (int d = 0; d < 4; ++d) step(diagonalDirections[d]);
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
    out = PawnCapturesOf<Us>(checks, checker, out);
    out = KnightsReaching<Us>(checks, target, captured, out);
    out = SlidersReaching<Us, 0>(checks, target, captured, diagonalDirections, -checker.direction, DiagonalSliders,
                                 out);
    out = SlidersReaching<Us, 4>(checks, target, captured, orthogonalDirections, -checker.direction,
                                 OrthogonalSliders, out);
    if (checker.direction != 0) {
        for (Square s = static_cast<Square>(king + checker.direction); s != target;
             s = static_cast<Square>(s + checker.direction)) {
            out = PawnMovesTo<Us>(checks, s, out);
            out = KnightsReaching<Us>(checks, s, Empty, out);
            out = SlidersReaching<Us, 0>(checks, s, Empty, diagonalDirections, 0, DiagonalSliders, out);
            out = SlidersReaching<Us, 4>(checks, s, Empty, orthogonalDirections, 0, OrthogonalSliders, out);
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

// Each slider direction its pin allows (all when unpinned), of the lines from
// FirstLine on (0 diagonal, 4 orthogonal): the first occupied square of the
// ray, when it holds an enemy piece.
template <int FirstLine>
void SliderCaptures(const ChecksAndPins& checks, Square from, const int16_t* directions, int side, Move* buffer,
                    uint8_t& count) {
    const auto capture = [&](int k) {
        const Square square = FirstOccupied(from, FirstLine + k, occupied);
        if (square != NoSquare && ColourOf(board[square]) != side) AddCapture(buffer, count, from, square);
    };
    // The pin is tested per direction only for the few pinned sliders.
    const int16_t pin = PinDirection(checks, from);
    if (pin == 0) {
        for (int k = 0; k < 4; k++) capture(k);
        return;
    }
    for (int k = 0; k < 4; k++)
        if (PinAllows(pin, directions[k])) capture(k);
}

// The king takes only undefended pieces; the attack test looks through its
// square, so that a slider behind it still counts as defending the square it
// steps to.
void KingCaptures(Square king, int side, Move* buffer, uint8_t& count) {
    const uint64_t withoutKing = occupied ^ squareBits[king];
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 4; k++) {
            const Square target = pass == 0 ? orthogonalRays[king][k][0] : diagonalRays[king][k][0];
            if (target == NoSquare || !IsEnemy(board[target], side)) continue;
            if (!IsAttacked(target, 1 - side, withoutKing)) AddCapture(buffer, count, king, target);
        }
    }
}

}  // namespace

// Out of check: captures and promotions of every piece, in piece-list order.
// Most pawns have neither, and telling them from the other pieces in the
// list is a branch that mispredicts often; so the pieces to visit, the pawns
// with a capture or a promotion and every other piece but an idle king, are
// marked by their list places first and visited in that order.
void GenerateCaptures(const ChecksAndPins& checks, Move* buffer, uint8_t& count) {
    const int side = sideToMove;
    const Square ep = epSquare[ply];
    const uint64_t enemies = colourSets[1 - side];
    // The en-passant square has no bit when there is none.
    const uint64_t pawns = pieceSets[MakePiece(side, Pawn)];
    const uint64_t activePawns =
        PawnsAttacking(pawns, enemies | squareBits[ep], side) | (pawns & PromotingRankBits[side]);
    // A king without an enemy next to it has nothing to take.
    const Square king = kingSquare[side];
    const uint64_t idleKing = (kingMasks[king] & enemies) == 0 ? squareBits[king] : 0;
    const uint64_t own = occupied & ~enemies;
    uint32_t places = 0;
    for (uint64_t visit = (own & ~(pawns | idleKing)) | activePawns; visit != 0; visit &= visit - 1)
        places |= 1u << pieceIndex[SquareOfBit(std::countr_zero(visit))];
    for (; places != 0; places &= places - 1) {
        const PieceEntry& piece = pieceList[side][std::countr_zero(places)];
        const Square from = piece.square;
        const PieceCode code = piece.code;
        if (IsKind(code, Pawn)) {
            GeneratePawnCaptures(checks, from, side, ep, buffer, count);
        } else if (IsKind(code, Knight)) {
            if ((checks.pinned & squareBits[from]) != 0 || (knightMasks[from] & enemies) == 0) continue;
            for (int k = 0; k < 8 && knightSteps[from][k] != NoSquare; k++) {
                Square target = knightSteps[from][k];
                if (IsEnemy(board[target], side)) AddCapture(buffer, count, from, target);
            }
        } else if (IsKind(code, King)) {
            KingCaptures(from, side, buffer, count);
        } else {
            if (IsKind(code, DiagonalSliders) && (lineSpans[from][DiagonalSpan] & enemies) != 0) {
                SliderCaptures<0>(checks, from, diagonalDirections, side, buffer, count);
            }
            if (IsKind(code, OrthogonalSliders) && (lineSpans[from][OrthogonalSpan] & enemies) != 0) {
                SliderCaptures<4>(checks, from, orthogonalDirections, side, buffer, count);
            }
        }
    }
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
