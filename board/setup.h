// Bringing the global position into a known state. Every position comes to be
// through SetUpFrom: the FEN, the game files, and the front end's set-up commands
// first describe it as a BoardSetup.
#pragma once

#include "base/types.h"
#include "board/position.h"

// A position to set up: its pieces in the order of their lists, and so of
// move generation, the side to move, the castling rights and the en-passant
// square. It holds up to one piece a square, so that a parser can collect a
// placement before judging its counts.
struct BoardSetup {
    PieceEntry pieces[64];
    uint8_t count = 0;
    uint8_t side = White;
    uint8_t rights = 0;
    Square ep = NoEpSquare;

    // Precondition: `square` is a playing square with no piece yet.
    void Add(Square square, PieceCode code);
    PieceCode At(Square square) const;  // Empty where no piece stands
    int Count(PieceCode code) const;    // the pieces of exactly this code
};

// The position becomes `setup` at ply 0 with an empty game record, its key
// and sums computed. The setup must hold at most MaxPieces a side.
void SetUpFrom(const BoardSetup& setup);
// One piece more, at the end of its side's list, with material, sum and key;
// for set-up and tests of the position.
void PlacePiece(Square square, PieceCode code);
void ClearPosition();         // the empty board, White to move
void SetupInitialPosition();  // the initial position, all castling rights
