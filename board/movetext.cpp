#include "board/movetext.h"

#include <cstring>

#include "board/position.h"

char pieceChars[256];
uint8_t engineSide = 0;

// Every real piece prints as a blank; "#" marks a code that is no piece, so a
// corrupted move shows up in the output instead of passing silently.
void FillPieceChars() {
    memset(pieceChars, '#', sizeof pieceChars);
    constexpr PieceCode pieces[] = {Pawn, Knight, Bishop, Rook, Queen, King};
    for (PieceCode kind : pieces) {
        pieceChars[kind] = ' ';
        pieceChars[kind | WhiteBit] = ' ';
    }
}

static char FileLetter(Square square) { return static_cast<char>('a' + FileOf(square) - 1); }
static char RankDigit(Square square) { return static_cast<char>('0' + RankOf(square)); }

// The engine's own castling reads 0-0 / 0-0-0; the opponent's is written as a
// king move on the opponent's back rank, which is what a GUI expects to see.
MoveTextContext TextContextOf(const Move& move) { return MoveTextContext{board[move.from], engineSide, sideToMove}; }

void WriteMoveText(const Move& move, const MoveTextContext& context, char* text) {
    bool ownSide = context.engineSide == context.sideToMove;
    if (move.flags & CastleShort) {
        memcpy(text, ownSide ? "  0-0  " : (context.engineSide == 0 ? " e1-g1 " : " e8-g8 "), MoveTextSize);
        return;
    }
    if (move.flags & CastleLong) {
        memcpy(text, ownSide ? " 0-0-0 " : (context.engineSide == 1 ? " e8-c8 " : " e1-c1 "), MoveTextSize);
        return;
    }
    PieceCode piece = context.piece;
    char pieceChar = IsKind(piece, Pawn) ? ' ' : pieceChars[piece | WhiteBit];
    char promotionChar = move.promotion == Empty ? ' ' : pieceChars[move.promotion | WhiteBit];
    const char written[MoveTextSize] = {pieceChar,          FileLetter(move.from), RankDigit(move.from), '-',
                                        FileLetter(move.to), RankDigit(move.to),   promotionChar,        '\0'};
    memcpy(text, written, MoveTextSize);
}

MoveText FormatMoveText(const Move& move) {
    MoveText result;
    WriteMoveText(move, TextContextOf(move), result.text);
    return result;
}
