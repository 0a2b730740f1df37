// Legal move generation from check and pin information: every legal move,
// and the capture search's subsets; the pieces below each append to a
// working buffer.
#pragma once

#include "base/types.h"
#include "board/attacks.h"

// Room for any position: legal positions have at most 218 moves, and the
// count is one byte.
constexpr int MoveBufferSize = 256;

// The legal moves of the side to move, in generation order, into `buffer`
// (MoveBufferSize moves); returns their number. Nothing is allocated or counted.
uint8_t GenerateMovesInto(Move* buffer);
// The same moves, counted in generatorCalls and movesGenerated: the search's
// own generation, into its buffer.
uint8_t GenerateCountedMovesInto(Move* buffer);
// The same moves as an exact-size list (none allocated when there are none),
// counted like the search's.
void GenerateMoves(uint8_t& count, Move*& list);
// Castling of `us` king- or queen-side, out of check: right, empty squares,
// no square the king crosses attacked.
bool CastlingIsLegal(int us, bool kingSide);

// The pieces below take the position's checks and pins as FindChecksAndPins
// (board/attacks.h) returns them.

// A pawn's captures and promotions for side `us` with en-passant square `ep`,
// passed in by a caller that visits every pawn: each move stored could alias
// the globals they come from.
void GeneratePawnCaptures(const ChecksAndPins& checks, Square from, int us, Square ep, Move* buffer,
                          uint8_t& count);
// The capture search's moves out of check: the captures and promotions of
// every piece, in piece-list order; the king takes only undefended pieces.
void GenerateCaptures(const ChecksAndPins& checks, Move* buffer, uint8_t& count);
// The king's moves; in check its steps only.
void GenerateKingMoves(const ChecksAndPins& checks, Move* buffer, uint8_t& count);
// All evasions of a single check in generation order (captures, interpositions, king).
void GenerateEvasions(const ChecksAndPins& checks, Move* buffer, uint8_t& count);
