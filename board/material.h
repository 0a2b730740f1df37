// Piece values, the material table, the piece-square tables with their
// running sums.
#pragma once

#include <array>

#include "base/types.h"

using PieceSquareTable = int16_t[2][SquareCount];  // [colour][square]

extern const int32_t pieceValue[PieceKinds];  // pawn, knight, bishop, rook, queen, king
extern uint16_t materialTable[128];
extern const int16_t baseEvalTable[SquareCount];
extern PieceSquareTable pawnEvalTable;
extern PieceSquareTable knightEvalTable;
extern PieceSquareTable bishopEvalTable;
extern PieceSquareTable rookEvalTable;
extern PieceSquareTable queenEvalTable;
extern PieceSquareTable kingEvalTable;

constexpr uint32_t EndgameMaterial = 5000;  // test runs stop at or below this sum

void InitMaterialTable();
// The piece-square tables from the base table, scaled to the material
// table's pawn; built once at start-up, after the material table and before
// any position is set up, as the sums of the position are kept over them.
void InitEvalTables();
// One side's piece-square sum from its piece list, for the position's
// consistency check.
int16_t ComputePositionalSum(int colour);
// Each code's colour half, 153 values, of its kind; null for a code without a
// kind bit.
extern const std::array<const int16_t*, PieceCodes> evalTableOfCode;
const int16_t* WrongPieceEvalTable(PieceCode code);
// The code's half; make and unmake call it for every move, so the look-up is
// inline and only the error is not.
inline const int16_t* GetEvalTable(PieceCode code) {
    const int16_t* values = evalTableOfCode[code];
    return values != nullptr ? values : WrongPieceEvalTable(code);
}
