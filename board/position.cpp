/*
 * Storage for the global position: the arrays of MaxPlies entries are indexed by ply, while the
 * others hold a single current state.
 */
#include "board/position.h"

PieceCode board[BoardSize];
uint64_t occupied;
uint8_t sideToMove;
PieceEntry pieceList[2][MaxPieces];
uint8_t pieceCount[2];
uint64_t pieceSets[PieceSetCount];
uint8_t pieceIndex[SquareCount];
Square kingSquare[2];
uint32_t material[2];
int16_t positionalSum[2];

uint16_t ply;
uint8_t castlingRights[MaxPlies];
Square epSquare[MaxPlies];
HashKey positionKey[MaxPlies];
uint16_t lastIrreversiblePly[MaxPlies];
Square lastToSquare;
