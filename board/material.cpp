/*
 * Fills the piece values by code and the piece-square tables at start-up, then adds up one side's
 * squares on request. The base table is scaled by the pawn's entry in the material table, so the
 * material table has to be filled first. Look-ups go from a piece code through a pointer table to
 * one colour's half, and a code without a kind gets an all-zero half after an error message.
 */
#include "board/material.h"

#include <cstdio>
#include <cstring>

#include "board/position.h"

const int32_t pieceValue[PieceKinds] = {100, 300, 300, 500, 900, 3200};
uint16_t materialTable[128];

// Centralisation bonus, rank 1 first, in thousandths of a pawn.
const int16_t baseEvalTable[SquareCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0,   10,  20,  40,  40,  20,  10,  0,  0, 0, 0, 0, 0, 0, 0,
    0, 10,  30,  50,  70,  70,  50,  30,  10, 0, 0, 0, 0, 0, 0, 0,
    0, 20,  50,  80,  110, 110, 80,  50,  20, 0, 0, 0, 0, 0, 0, 0,
    0, 40,  70,  110, 160, 160, 110, 70,  40, 0, 0, 0, 0, 0, 0, 0,
    0, 40,  70,  110, 160, 160, 110, 70,  40, 0, 0, 0, 0, 0, 0, 0,
    0, 20,  50,  80,  110, 110, 80,  50,  20, 0, 0, 0, 0, 0, 0, 0,
    0, 10,  30,  50,  70,  70,  50,  30,  10, 0, 0, 0, 0, 0, 0, 0,
    0, 0,   10,  20,  40,  40,  20,  10,  0,
};
PieceSquareTable pawnEvalTable;
PieceSquareTable knightEvalTable;
PieceSquareTable bishopEvalTable;
PieceSquareTable rookEvalTable;
PieceSquareTable queenEvalTable;
PieceSquareTable kingEvalTable;

// In the order of the kind bits, pawn first. Only addresses are stored, so the look-up by code can
// be built at compile time, before the tables are filled.
constexpr PieceSquareTable* const evalTables[PieceKinds] = {&pawnEvalTable, &knightEvalTable, &bishopEvalTable,
                                                            &rookEvalTable, &queenEvalTable,  &kingEvalTable};
constexpr std::array<const int16_t*, PieceCodes> evalTableOfCode = HalvesByCode<int16_t>(evalTables);

namespace {

// Returned for a code without a kind bit: such a piece adds nothing.
const int16_t noValues[SquareCount] = {};

constexpr int PawnRankBonus = 6;

}  // namespace

void InitMaterialTable() {
    memset(materialTable, 0, sizeof materialTable);
    for (int kind = 0; kind < PieceKinds; ++kind) {
        // The kind bits are consecutive from Pawn upwards, in the order of pieceValue.
        PieceCode code = static_cast<PieceCode>(Pawn << kind);
        materialTable[MakePiece(Black, code)] = static_cast<uint16_t>(pieceValue[kind]);
        materialTable[MakePiece(White, code)] = static_cast<uint16_t>(pieceValue[kind]);
    }
}

void InitEvalTables() {
    // With a pawn of 100 this is 10, turning thousandths of a pawn into material units. The pawn's
    // entry must lie between 1 and 1000, or a division by zero follows here or below.
    const int divisor = 1000 / materialTable[MakePiece(White, Pawn)];
    for (auto table : evalTables) memset(*table, 0, sizeof(PieceSquareTable));
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            const Square square = MakeSquare(file, rank);
            const int16_t b = static_cast<int16_t>(baseEvalTable[square] / divisor);
            // Ranks count from each side's own first rank: on e4 the base 160 gives 16, so a white
            // pawn gets 16 + 24 = 40 and a black one 16 + 30 = 46.
            pawnEvalTable[White][square] = static_cast<int16_t>(b + PawnRankBonus * rank);
            pawnEvalTable[Black][square] = static_cast<int16_t>(b + PawnRankBonus * (9 - rank));
            for (int colour = 0; colour < 2; ++colour) {
                knightEvalTable[colour][square] = b;
                bishopEvalTable[colour][square] = b;
                rookEvalTable[colour][square] = b;
                queenEvalTable[colour][square] = b;
                // Negated, so the king is drawn to the edge and corners.
                kingEvalTable[colour][square] = static_cast<int16_t>(-b);
            }
        }
    }
}

int16_t ComputePositionalSum(int colour) {
    int16_t sum = 0;
    for (int i = 0; i < pieceCount[colour]; ++i) {
        const PieceEntry& piece = pieceList[colour][i];
        // The piece's code, not the colour argument, selects the half of the table.
        sum = static_cast<int16_t>(sum + GetEvalTable(piece.code)[piece.square]);
    }
    return sum;
}

const int16_t* WrongPieceEvalTable(PieceCode code) {
    printf("ERROR: wrong piece %d in GetEvalTable\n", code);
    return noValues;
}
