// Fixed-width types and constants shared by every subsystem: squares on the
// 16-column board, piece codes, colours, the move record and the 64-bit key.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

using Square = uint16_t;     // 16 * (rank + 1) + file, a1 = 33, h8 = 152, 0 = none
using PieceCode = uint8_t;   // colour bit 1 (set = White) plus one kind bit

constexpr int Black = 0;
constexpr int White = 1;

constexpr int SquareCount = 153;  // every square-indexed table: entries 0 ... 152
constexpr int BoardSize = 192;    // board bytes, so any knight offset from h8 stays inside
constexpr Square NoSquare = 0;
constexpr int MaxPieces = 16;     // pieces per side
constexpr int MaxPlies = 1000;    // capacity of the ply stack and the game record

// Piece-code bits.
constexpr PieceCode Empty = 0;
constexpr PieceCode WhiteBit = 1;
constexpr PieceCode Pawn = 2;
constexpr PieceCode Knight = 4;
constexpr PieceCode Bishop = 8;
constexpr PieceCode Rook = 16;
constexpr PieceCode Queen = 32;
constexpr PieceCode King = 64;
constexpr PieceCode OffBoard = 128;
constexpr PieceCode DiagonalSliders = Bishop | Queen;    // 40
constexpr PieceCode OrthogonalSliders = Rook | Queen;    // 48
constexpr PieceCode KindBits = Pawn | Knight | Bishop | Rook | Queen | King;

// Index of a code's kind in the order pawn, knight, bishop, rook, queen, king
// (the order of every per-kind table); -1 for a code without a kind bit. The
// lowest kind bit decides, as in every selector of a per-kind table.
constexpr int PieceKinds = 6;
constexpr int KindIndex(PieceCode code) {
    const unsigned kinds = code & KindBits;
    return kinds != 0 ? std::countr_zero(kinds) - 1 : -1;
}

constexpr int ColourOf(PieceCode code) { return code & WhiteBit; }

// The colour halves of a per-kind table (one table per kind, in kind order)
// indexed by piece code, null for a code without a kind bit: make and unmake
// find a piece's half in one look-up.
constexpr int PieceCodes = 256;
template <typename Value, typename Table>
constexpr std::array<const Value*, PieceCodes> HalvesByCode(Table* const (&tables)[PieceKinds]) {
    std::array<const Value*, PieceCodes> halves{};
    for (int code = 0; code < PieceCodes; ++code) {
        const int kind = KindIndex(static_cast<PieceCode>(code));
        if (kind >= 0) halves[code] = (*tables[kind])[ColourOf(static_cast<PieceCode>(code))];
    }
    return halves;
}

// A piece of the other side; false for empty and off-board squares.
constexpr bool IsEnemy(PieceCode code, int side) { return (code & KindBits) != 0 && ColourOf(code) != side; }
constexpr bool IsKind(PieceCode code, PieceCode kind) { return (code & kind) != 0; }
constexpr PieceCode MakePiece(int colour, PieceCode kind) { return static_cast<PieceCode>(kind | colour); }

constexpr int FileOf(Square sq) { return sq & 15; }
constexpr int RankOf(Square sq) { return (sq >> 4) - 1; }
constexpr Square MakeSquare(int file, int rank) { return static_cast<Square>(16 * (rank + 1) + file); }

// Move flags.
constexpr uint8_t DoubleStep = 1;
constexpr uint8_t CastleShort = 2;
constexpr uint8_t CastleLong = 4;
constexpr uint8_t EnPassant = 8;
constexpr uint8_t Capture = 16;
constexpr uint8_t Promotion = 32;

struct Move {
    Square from;
    Square to;
    PieceCode captured;
    PieceCode promotion;
    uint8_t flags;
};
static_assert(sizeof(Move) == 8, "a move record is 8 bytes");

constexpr bool SameMove(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.captured == b.captured &&
           a.promotion == b.promotion && a.flags == b.flags;
}

// 64-bit Zobrist key held as two 32-bit words, low word first.
struct HashKey {
    uint32_t low;
    uint32_t high;
};
static_assert(sizeof(HashKey) == 8, "a key is 8 bytes");

constexpr bool SameKey(const HashKey& a, const HashKey& b) { return a.low == b.low && a.high == b.high; }
inline void XorKey(HashKey& key, const HashKey& feature) {
    key.low ^= feature.low;
    key.high ^= feature.high;
}

// Seven characters and the terminating zero.
constexpr int MoveTextSize = 8;
