// The one position: board, piece lists, sums, the per-ply stack and the game
// record. Moves are made and taken back on it in place (makemove.h); there
// are no copies of the position anywhere in the engine.
#pragma once

#include <cassert>

#include "base/types.h"
#include "board/moves.h"
#include "board/rays.h"

struct PieceEntry {
    Square square;
    PieceCode code;
};

// Castling-right bits.
constexpr uint8_t WhiteShortRight = 1;
constexpr uint8_t WhiteLongRight = 2;
constexpr uint8_t BlackShortRight = 4;
constexpr uint8_t BlackLongRight = 8;
constexpr uint8_t AllCastlingRights = 15;
constexpr uint8_t CastlingRight(int colour, bool kingSide) {
    if (colour == White) return kingSide ? WhiteShortRight : WhiteLongRight;
    return kingSide ? BlackShortRight : BlackLongRight;
}

constexpr Square NoEpSquare = 1;  // 0 must never be stored: see the pawn-capture table

constexpr int PieceSetCount = MakePiece(White, King) + 1;

struct Position {
    // First: a two-index array at the start of the instance is reached
    // without an offset added to its index.
    PieceEntry pieceList[2][MaxPieces];
    PieceCode board[BoardSize];
    // The squares that hold a piece, one bit each (squareBits in
    // board/rays.h), kept with every store to board[]: a ray's first piece is
    // then the nearest bit of its mask.
    uint64_t occupied;
    uint8_t sideToMove;
    uint8_t pieceCount[2];
    // The squares of the pieces of each code, as occupancy bits, kept with
    // every store to board[] as `occupied` is: the attack tests find the
    // pieces that can reach a square by masks instead of visiting the lists.
    // Indexed by the code itself, so that a store finds its set without
    // arithmetic.
    uint64_t pieceSets[PieceSetCount];
    // Each side's pieces, as occupancy bits, kept the same way: the
    // generators' targets and blockers of either side in one load.
    uint64_t colourSets[2];
    // Each piece's place in its side's list, by its square; an empty
    // square's entry is stale and never read, so no store clears it.
    uint8_t pieceIndex[SquareCount];
    Square kingSquare[2];
    uint32_t material[2];
    int16_t positionalSum[2];  // over the piece-square tables as they stand

    uint16_t ply;
    uint8_t castlingRights[MaxPlies];
    Square epSquare[MaxPlies];
    HashKey positionKey[MaxPlies];
    uint16_t lastIrreversiblePly[MaxPlies];
    Square lastToSquare;
    // lastToSquare as each move found it, by the ply the move started from:
    // unmake restores it without a test for the first ply.
    Square lastToSquareBefore[MaxPlies];
    GameRecord gameRecord;
};

// The single instance, at a fixed address, so that every field is reached
// without a pointer. Everything reads it through the constant names below;
// only its writers name the instance itself to change it: the piece stores
// below, MakeMove and UnmakeMove (board/makemove.cpp), and the set-up
// (board/setup.cpp). tests/position_writers_test.sh holds the engine to that.
extern Position mutablePosition;

inline const auto& board = mutablePosition.board;
inline const auto& occupied = mutablePosition.occupied;
inline const auto& sideToMove = mutablePosition.sideToMove;
inline const auto& pieceList = mutablePosition.pieceList;
inline const auto& pieceCount = mutablePosition.pieceCount;
inline const auto& pieceSets = mutablePosition.pieceSets;
inline const auto& colourSets = mutablePosition.colourSets;
inline const auto& pieceIndex = mutablePosition.pieceIndex;
inline const auto& kingSquare = mutablePosition.kingSquare;
inline const auto& material = mutablePosition.material;
inline const auto& positionalSum = mutablePosition.positionalSum;
inline const auto& ply = mutablePosition.ply;
inline const auto& castlingRights = mutablePosition.castlingRights;
inline const auto& epSquare = mutablePosition.epSquare;
inline const auto& positionKey = mutablePosition.positionKey;
inline const auto& lastIrreversiblePly = mutablePosition.lastIrreversiblePly;
inline const auto& lastToSquare = mutablePosition.lastToSquare;
inline const auto& gameRecord = mutablePosition.gameRecord;

// The pieces of one kind and colour. The colour bit and the kind bits never
// overlap, so the code is their sum: the kind is a constant offset from the
// colour's own start, which several look-ups share, where the code as a byte
// would be formed and widened for each.
inline uint64_t PieceSet(int colour, PieceCode kind) { return (pieceSets + colour)[kind]; }
// A side's pieces that move along diagonals, and along ranks and files.
inline uint64_t DiagonalSliderSet(int colour) { return PieceSet(colour, Bishop) | PieceSet(colour, Queen); }
inline uint64_t OrthogonalSliderSet(int colour) { return PieceSet(colour, Rook) | PieceSet(colour, Queen); }

// The piece stores: board entry, occupancy bit, piece-set and colour-set
// bits, list entry and index of one piece, always changed together. They
// leave king square, material, sums and key to their callers, make, unmake
// and set-up, which keep those in step (make builds its key in a local).
// Always inlined: make and unmake, the hottest code, call them several times,
// and the inliner's growth limits would otherwise leave some out of line.

// A piece of `colour` onto the empty `square`, at the end of its side's list.
[[gnu::always_inline]] inline void PutPiece(int colour, Square square, PieceCode code) {
    assert(board[square] == Empty && ColourOf(code) == colour && pieceCount[colour] < MaxPieces);
    Position& p = mutablePosition;
    p.board[square] = code;
    p.occupied |= squareBits[square];
    p.pieceSets[code] |= squareBits[square];
    p.colourSets[colour] |= squareBits[square];
    p.pieceIndex[square] = p.pieceCount[colour];
    p.pieceList[colour][p.pieceCount[colour]++] = PieceEntry{square, code};
}

// The piece `code` of `colour` off `square`; the last entry of its list fills
// the hole, so removal costs no search.
[[gnu::always_inline]] inline void RemovePiece(int colour, Square square, PieceCode code) {
    assert(board[square] == code && ColourOf(code) == colour);
    Position& p = mutablePosition;
    const uint8_t slot = p.pieceIndex[square];
    const uint8_t last = static_cast<uint8_t>(p.pieceCount[colour] - 1);
    const PieceEntry moved = p.pieceList[colour][last];
    p.pieceCount[colour] = last;
    p.pieceList[colour][slot] = moved;
    p.pieceIndex[moved.square] = slot;
    p.board[square] = Empty;
    p.occupied &= ~squareBits[square];
    p.pieceSets[code] &= ~squareBits[square];
    p.colourSets[colour] &= ~squareBits[square];
}

// The piece of `colour` on `from` onto the empty `to`, keeping its list
// place; returns the piece, read before the stores.
[[gnu::always_inline]] inline PieceCode MovePiece(int colour, Square from, Square to) {
    assert(board[to] == Empty && board[from] != Empty && ColourOf(board[from]) == colour);
    Position& p = mutablePosition;
    const PieceCode code = p.board[from];
    const uint8_t slot = p.pieceIndex[from];
    const uint64_t squares = squareBits[from] | squareBits[to];
    p.board[to] = code;
    p.board[from] = Empty;
    p.occupied ^= squares;
    p.pieceSets[code] ^= squares;
    p.colourSets[colour] ^= squares;
    p.pieceList[colour][slot].square = to;
    p.pieceIndex[to] = slot;
    return code;
}

// The piece `was` of `colour` on `square` becomes `becomes` in its list
// place: a promotion and its undoing.
[[gnu::always_inline]] inline void ChangePiece(int colour, Square square, PieceCode was, PieceCode becomes) {
    assert(board[square] == was && ColourOf(becomes) == colour);
    Position& p = mutablePosition;
    p.board[square] = becomes;
    p.pieceSets[was] ^= squareBits[square];
    p.pieceSets[becomes] ^= squareBits[square];
    p.pieceList[colour][p.pieceIndex[square]].code = becomes;
}
