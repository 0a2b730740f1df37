#include "search/tablemove.h"

#include <cstdio>

#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/rays.h"
#include "search/searchstate.h"
#include "table/ttable.h"

namespace {

// One of the moves the generator makes here, generated uncounted, as this is
// no move generation of the search.
bool IsLegalMove(const Move& move) {
    Move buffer[MoveBufferSize];
    const uint8_t count = GenerateMovesInto(buffer);
    for (int i = 0; i < count; i++)
        if (SameMove(buffer[i], move)) return true;
    return false;
}

}  // namespace

Move MoveFromTable(uint32_t data) {
    Move move = UnpackMove(data);
    if (move.flags & Promotion) move.promotion = MakePiece(sideToMove, move.promotion);
    if (move.flags & Capture) {
        move.captured = (move.flags & EnPassant) ? MakePiece(1 - sideToMove, Pawn) : board[move.to];
    }
    return move;
}

// Beside the three board tests, a stored move must be one that MakeMove can
// play and UnmakeMove take back exactly: a capture must find its victim (for
// en passant the pawn behind the target), never a king; a promotion must move
// a pawn; castling needs the king and the right. A move from another position
// with the same key would otherwise corrupt the piece lists. Moves the
// generator made for this position always pass.
bool TableMoveFits(const Move& move) {
    PieceCode piece = board[move.from];
    int other = 1 - sideToMove;
    PieceCode target = board[move.to];
    bool fits = piece != Empty && ColourOf(piece) == sideToMove;
    if (move.captured != Empty) {
        bool opponentOnTarget = target != Empty && ColourOf(target) == other;
        fits = fits && (opponentOnTarget || (target == Empty && (move.flags & EnPassant)));
        fits = fits && !IsKind(move.captured, King);
        if (move.flags & EnPassant) fits = fits && board[pawnSteps[other][move.to].single] == move.captured;
    } else {
        fits = fits && target == Empty && !(move.flags & Capture);
    }
    if (move.flags & Promotion) fits = fits && IsKind(piece, Pawn);
    if (move.flags & (CastleShort | CastleLong)) {
        uint8_t right = CastlingRight(sideToMove, (move.flags & CastleShort) != 0);
        fits = fits && IsKind(piece, King) && (castlingRights[ply] & right);
    }
    // With fewer verification bits (the table keeps a shadow key) false hits
    // are common, and a move of another position that leaves the own king in
    // check would let the search take a king: only a legal move will do, and
    // the rejections are counted, not printed.
    if (transpositionTable.CountsFalseHits()) {
        fits = fits && IsLegalMove(move);
        searchState.counts.table.rejectedMoves += !fits;
    } else if (!fits) {
        printf("Illegal move %s\n", FormatMoveText(move).text);
    }
    searchState.counts.illegalTableMoves += !fits;
    return fits;
}
