#include "board/attacks.h"

#include <array>
#include <bit>
#include <initializer_list>

#include "board/position.h"
#include "board/rays.h"

uint8_t checkCount;
Checker checkers[2];
int16_t pinDirection[SquareCount];

namespace {

constexpr int LinePlus1 = 6;   // orthogonalDirections[2] in the line bits
constexpr int LineMinus1 = 7;  // orthogonalDirections[3]

// The line bits a piece of each code moves along, looked up by code.
constexpr auto lineKinds = [] {
    std::array<uint8_t, 256> kinds{};
    for (int code = 0; code < 256; ++code)
        kinds[code] = static_cast<uint8_t>(((code & DiagonalSliders) ? DiagonalLineBits : 0) |
                                           ((code & OrthogonalSliders) ? OrthogonalLineBits : 0));
    return kinds;
}();
inline unsigned LineKinds(PieceCode code) { return lineKinds[code]; }

// Where the difference `to - from` sits in the line tables, and the entry of
// the lowest slot of a mask: unsigned, so that no index needs sign extending.
inline unsigned LineIndex(Square to, Square from) { return static_cast<unsigned>(to + LineOffset - from); }
inline const PieceEntry& LowestSlotEntry(int colour, unsigned slots) {
    return pieceList[colour][static_cast<unsigned>(std::countr_zero(slots))];
}

inline bool HoldsPiece(Square square, int colour, PieceCode kinds) {
    const PieceCode code = board[square];
    return (code & kinds) != 0 && ColourOf(code) == colour;
}

// The squares the last scan pinned; only they can hold a non-zero entry, so
// the next scan clears them instead of every piece's entry.
Square pinnedSquares[8];
int pinnedCount;

void AddChecker(Square square, int16_t direction) {
    if (checkCount < 2) checkers[checkCount] = Checker{square, direction};
    ++checkCount;
}

// One line from the king: the first piece is either a checker (an enemy slider
// of the line's kind) or, when it is our own, possibly pinned by the next one.
inline void ScanLineFromKing(Square king, int line, int16_t direction, PieceCode sliders, int us, int them) {
    const Square s = FirstOccupied(king, line, occupied);
    if (s == NoSquare) return;
    if (ColourOf(board[s]) == us) {
        const Square t = FirstOccupied(s, line, occupied);
        if (t != NoSquare && HoldsPiece(t, them, sliders)) {
            pinDirection[s] = direction;
            pinnedSquares[pinnedCount++] = s;
        }
    } else if (HoldsPiece(s, them, sliders)) {
        AddChecker(s, direction);
    }
}

}  // namespace

// The attacker's pieces are visited from its piece list: a slider counts when
// it shares a line with the target and is the only piece of the squares from
// the target up to it (the target's ray less the slider's own), a knight
// or the king when it stands a jump or a step away; pawns are looked up on
// the two squares they would capture from (NoSquare off the board, whose
// board entry is OffBoard, never a pawn).
bool IsAttacked(Square target, int attacker) {
    for (unsigned slots = sliderSlots[attacker]; slots != 0; slots &= slots - 1) {
        const PieceEntry& piece = LowestSlotEntry(attacker, slots);
        const unsigned line = lineBits[LineIndex(piece.square, target)] & LineKinds(piece.code);
        if (line == 0) continue;
        const int d = std::countr_zero(line);
        if ((occupied & (rayMasks[target][d] ^ rayMasks[piece.square][d])) == squareBits[piece.square]) return true;
    }
    for (unsigned slots = knightSlots[attacker]; slots != 0; slots &= slots - 1)
        if (knightJump[LineIndex(LowestSlotEntry(attacker, slots).square, target)]) return true;
    const Square king = kingSquare[attacker];
    if (king != NoSquare && kingStep[LineIndex(king, target)]) return true;
    const PieceCode pawn = MakePiece(attacker, Pawn);
    for (Square s : pawnCaptureSquares[1 - attacker][target])
        if (board[s] == pawn) return true;
    return false;
}

// A king on another rank cannot be exposed this way: the side is not in check
// along the pawns' rank, and no other line changes.
bool EnPassantExposesKing(Square from, Square victim) {
    const int us = sideToMove;
    const Square king = kingSquare[us];
    if (RankOf(king) != RankOf(from)) return false;
    const uint64_t rest = occupied & ~(squareBits[from] | squareBits[victim]);
    for (int line : {LinePlus1, LineMinus1}) {
        const Square s = FirstOccupied(king, line, rest);
        if (s != NoSquare && IsEnemy(board[s], us) && IsKind(board[s], OrthogonalSliders)) return true;
    }
    return false;
}

void FindChecksAndPins() {
    const int us = sideToMove;
    const int them = 1 - us;
    const Square king = kingSquare[us];
    checkCount = 0;
    checkers[0].direction = checkers[1].direction = 0;
    for (int i = 0; i < pinnedCount; ++i) pinDirection[pinnedSquares[i]] = 0;
    pinnedCount = 0;
    if (king == NoSquare) return;  // a board without pieces
    // Only lines that hold an enemy slider of their kind can check or pin;
    // the others are not walked.
    unsigned lines = 0;
    for (unsigned slots = sliderSlots[them]; slots != 0; slots &= slots - 1) {
        const PieceEntry& piece = LowestSlotEntry(them, slots);
        lines |= lineBits[LineIndex(piece.square, king)] & LineKinds(piece.code);
    }
    // Only the indices d that have a line of either kind are visited, in order.
    for (unsigned pending = (lines | lines >> 4) & 0xFu; pending != 0; pending &= pending - 1) {
        const int d = std::countr_zero(pending);
        if (lines & (1u << d)) ScanLineFromKing(king, d, diagonalDirections[d], DiagonalSliders, us, them);
        if (lines & (16u << d)) ScanLineFromKing(king, 4 + d, orthogonalDirections[d], OrthogonalSliders, us, them);
    }
    // A knight that stands a jump away is found square by square, so that
    // checkers keep the order of the king's jumps.
    for (unsigned slots = knightSlots[them]; slots != 0; slots &= slots - 1) {
        if (!knightJump[LineIndex(LowestSlotEntry(them, slots).square, king)]) continue;
        const PieceCode knight = MakePiece(them, Knight);
        for (Square s : knightSteps[king]) {
            if (s == NoSquare) break;
            if (board[s] == knight) AddChecker(s, 0);
        }
        break;
    }
    // As in IsAttacked, the NoSquare entries read board[NoSquare], OffBoard.
    const PieceCode pawn = MakePiece(them, Pawn);
    for (Square s : pawnCaptureSquares[us][king])
        if (board[s] == pawn) AddChecker(s, 0);
}
