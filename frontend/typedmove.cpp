#include "frontend/typedmove.h"

#include <cstdio>
#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/flags.h"

// Longest text taken from a caller; longer input is cut here.
constexpr int TypedTextSize = 256;

bool RoomForGameMove() {
    if (ply < MaxGamePlies) return true;
    printf("ERROR: game too long, no moves after ply %d\n", MaxGamePlies);
    return false;
}

// The king's two-square step from its home square is castling; a rook or
// queen making the same step (Re8-g8) is an ordinary move.
static bool KingStandsOn(const char* squareText) {
    constexpr Square e1 = MakeSquare(5, 1);
    constexpr Square e8 = MakeSquare(5, 8);
    return IsKind(board[squareText[1] == '1' ? e1 : e8], King);
}

// Brings the text into the shape of a MoveText without its blanks: e2e4 and
// e7e8q become e2-e4 and e7-e8, the engine side's own king castling step
// becomes 0-0 or 0-0-0. Outside force mode a text with "-" is taken as typed.
static void NormaliseTypedMove(const char* text, char* normal) {
    size_t length = strnlen(text, TypedTextSize - 1);
    if (!protocol.game.forceMode && memchr(text, '-', length) != nullptr) {
        memcpy(normal, text, length);
        normal[length] = '\0';
        return;
    }
    if (engineSide == sideToMove && length == 4 && KingStandsOn(text)) {
        if (strcmp(text, "e8g8") == 0 || strcmp(text, "e1g1") == 0) {
            strcpy(normal, "0-0");
            return;
        }
        if (strcmp(text, "e8c8") == 0 || strcmp(text, "e1c1") == 0) {
            strcpy(normal, "0-0-0");
            return;
        }
    }
    if (length < 2) {
        memcpy(normal, text, length);
        normal[length] = '\0';
        return;
    }
    int out = 0;
    normal[out++] = text[0];
    normal[out++] = text[1];
    normal[out++] = '-';
    for (size_t i = 2; i < 4 && i < length; ++i) normal[out++] = text[i];
    normal[out] = '\0';
}

// Both squares (e2-e4, the shortest full text) or a castling word.
static bool NamesWholeMove(const char* normal) {
    constexpr size_t WholeMoveLength = 5;
    return strlen(normal) >= WholeMoveLength || strcmp(normal, "0-0") == 0 || strcmp(normal, "0-0-0") == 0;
}

// The piece a coordinate move names after its squares (e7e8n), or none. The
// move text has no room for it, so without this a GUI's underpromotion would
// be played as a queen and the two boards would differ.
static PieceCode PromotionAsked(const char* text) {
    if (strnlen(text, 6) != 5) return Empty;
    switch (text[4]) {
        case 'n': case 'N': return Knight;
        case 'b': case 'B': return Bishop;
        case 'r': case 'R': return Rook;
        case 'q': case 'Q': return Queen;
        default: return Empty;
    }
}

// A prefix match against the generator's texts: the first legal move whose
// text begins with the normalised input is played, so a promotion without a
// piece letter plays the queen (generated first) and 0-0 finds king-side
// castling before 0-0-0; a piece letter picks that promotion among the matches.
void PlayTypedMove(const char* text) {
    if (text[0] == '\0') {
        if (protocol.game.newGameFlag) {
            protocol.game.newGameFlag = 0;
        } else {
            printf("ERROR: move required\n");
        }
        return;
    }
    char normal[TypedTextSize];
    NormaliseTypedMove(text, normal);
    // A text that does not name both squares ("c", "e2") is no move: it
    // would otherwise play the first move it happens to begin.
    if (!NamesWholeMove(normal)) {
        printf("ERROR: illegal move '%s'\n", normal);
        return;
    }
    if (!RoomForGameMove()) return;

    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    const PieceCode wanted = PromotionAsked(text);
    size_t length = strlen(normal);
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        MoveText moveText = FormatMoveText(list[i]);
        const char* shown = moveText.text;
        while (*shown == ' ') ++shown;
        if (strncmp(shown, normal, length) != 0) continue;
        if (chosen < 0) chosen = i;
        if (wanted == Empty || (list[i].promotion & KindBits) == wanted) {
            chosen = i;
            break;
        }
    }
    if (chosen >= 0) MakeMove(list[chosen]);
    if (count > 0) FreeMoveList(list);
    if (chosen < 0) printf("ERROR: illegal move '%s'\n", normal);
}
