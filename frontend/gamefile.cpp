#include "frontend/gamefile.h"

#include <cstring>
#include <string>

#include "base/settings.h"
#include "board/attacks.h"
#include "board/position.h"
#include "board/setup.h"
#include "frontend/typedmove.h"
#include "search/ordering.h"

namespace {

constexpr int PawnsPerSide = 8;

// Words are separated by blanks; tabs count as blanks too.
constexpr bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Copies the next word starting at `cursor` into `word` and moves the cursor
// past it; false when only separators are left.
bool NextWord(const char*& cursor, char* word) {
    while (IsSeparator(*cursor)) ++cursor;
    if (*cursor == '\0') return false;
    int length = 0;
    while (*cursor != '\0' && !IsSeparator(*cursor)) word[length++] = *cursor++;
    word[length] = '\0';
    return true;
}

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Square of a file letter and rank digit, or NoSquare when they name none.
Square ParseSquare(char file, char rank) {
    file = Lower(file);
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return NoSquare;
    return MakeSquare(file - 'a' + 1, rank - '1' + 1);
}

PieceCode PieceKind(char letter) {
    switch (Lower(letter)) {
        case 'p': return Pawn;
        case 'n': return Knight;
        case 'b': return Bishop;
        case 'r': return Rook;
        case 'q': return Queen;
        case 'k': return King;
        default: return Empty;
    }
}

// Pieces beyond the initial set must come from promotions, each of which
// costs a pawn. With the new piece counted, extras plus pawns stay within 8;
// this keeps every position within the move generator's buffer.
bool MaterialIsPossible(const BoardSetup& setup, int colour, PieceCode kind) {
    constexpr struct {
        PieceCode kind;
        int initial;
    } sets[] = {{Knight, 2}, {Bishop, 2}, {Rook, 2}, {Queen, 1}};
    int pawns = setup.Count(MakePiece(colour, Pawn)) + (kind == Pawn);
    int extras = 0;
    for (const auto& set : sets) {
        int count = setup.Count(MakePiece(colour, set.kind)) + (kind == set.kind);
        if (count > set.initial) extras += count - set.initial;
    }
    return pawns + extras <= PawnsPerSide;
}

int CountColour(const BoardSetup& setup, int colour) {
    int count = 0;
    for (int i = 0; i < setup.count; ++i) count += ColourOf(setup.pieces[i].code) == colour;
    return count;
}

// A right needs its king on e1/e8 and its rook in the corner.
bool CastlingIsPossible(const BoardSetup& setup, int colour, bool shortSide) {
    int rank = colour == White ? 1 : 8;
    Square kingHome = MakeSquare(5, rank);
    Square rookHome = MakeSquare(shortSide ? 8 : 1, rank);
    return setup.At(kingHome) == MakePiece(colour, King) && setup.At(rookHome) == MakePiece(colour, Rook);
}

// The square a double step passed over: rank 3 with Black to move, rank 6
// with White to move, the pawn that made it in front, the squares it crossed
// empty.
bool EnPassantIsPossible(const BoardSetup& setup, Square square) {
    int mover = 1 - setup.side;
    int forward = mover == White ? 16 : -16;
    int rank = mover == White ? 3 : 6;
    if (square == NoSquare || RankOf(square) != rank) return false;
    return setup.At(square) == Empty && setup.At(static_cast<Square>(square - forward)) == Empty &&
           setup.At(static_cast<Square>(square + forward)) == MakePiece(mover, Pawn);
}

// Reads line 3 of a set-up section: side to move, optional en-passant square,
// castling words. Prints the reason and returns false when the line cannot be
// honoured.
bool ReadSetupState(const char* line, BoardSetup& setup) {
    char word[GameLineSize];
    const char* cursor = line;
    if (IsSeparator(*line) || !NextWord(cursor, word)) word[0] = '\0';
    if (strcmp(word, "WTM") == 0) {
        setup.side = White;
    } else if (strcmp(word, "BTM") == 0) {
        setup.side = Black;
    } else {
        printf("ERROR: unknown color in '%s'\n", word);
        return false;
    }
    setup.ep = NoEpSquare;
    setup.rights = 0;
    bool haveWord = NextWord(cursor, word);
    if (haveWord && Lower(word[1]) != 's' && Lower(word[1]) != 'l') {
        Square square = word[1] == '\0' ? NoSquare : ParseSquare(word[0], word[1]);
        if (!EnPassantIsPossible(setup, square)) {
            printf("ERROR: impossible en-passant square in '%s'\n", word);
            return false;
        }
        setup.ep = square;
        haveWord = NextWord(cursor, word);
    }
    for (; haveWord; haveWord = NextWord(cursor, word)) {
        char colourLetter = Lower(word[0]);
        if (colourLetter != 'w' && colourLetter != 'b') {
            printf("ERROR: unknown color in '%s'\n", word);
            return false;
        }
        char sideLetter = Lower(word[1]);
        if (sideLetter != 's' && sideLetter != 'l') {
            printf("ERROR: unknown castling in '%s'\n", word);
            return false;
        }
        int colour = colourLetter == 'w' ? White : Black;
        if (!CastlingIsPossible(setup, colour, sideLetter == 's')) {
            printf("ERROR: castling without king and rook on their squares in '%s'\n", word);
            return false;
        }
        setup.rights |= CastlingRight(colour, sideLetter == 's');
    }
    return true;
}

// The checks a set-up position must pass, once set up, before anything is
// searched in it.
bool SetupIsPlayable(const BoardSetup& setup) {
    for (int colour : {White, Black}) {
        if (setup.Count(MakePiece(colour, King)) != 1) {
            printf("ERROR: %s has no king\n", colour == White ? "White" : "Black");
            return false;
        }
    }
    if (IsAttacked(kingSquare[1 - sideToMove], sideToMove, occupied)) {
        printf("ERROR: the side not to move is in check\n");
        return false;
    }
    const int checkCount = FindChecksAndPins().checkCount;
    if (checkCount > 2) {
        printf("ERROR: the side to move is in check %d times\n", checkCount);
        return false;
    }
    return true;
}

// Adds the piece described by a colour letter and a piece word ("wKe1",
// "be7"), or prints why not; pieces that no legal game could have (a 17th
// piece, a second king, a pawn on its first or last rank, more promoted
// pieces than missing pawns) are refused and left out. False when the piece
// was refused.
bool AddPieceText(const char* text, BoardSetup& setup) {
    int colour;
    switch (text[0]) {
        case 'w': case 'W': colour = White; break;
        case 'b': case 'B': colour = Black; break;
        default:
            printf("ERROR: Unknown color in piece '%s'\n", text);
            return false;
    }
    PieceCode kind = Pawn;
    const char* squareText = text + 1;
    if (strlen(text) != 3) {
        kind = PieceKind(text[1]);
        if (kind == Empty) {
            printf("ERROR: unknown piece in piece '%s'\n", text);
            return false;
        }
        squareText = text + 2;
    }
    Square square = squareText[0] == '\0' ? NoSquare : ParseSquare(squareText[0], squareText[1]);
    if (square == NoSquare || setup.At(square) != Empty) {
        printf("ERROR: wrong square in piece '%s'\n", text);
        return false;
    }
    if (CountColour(setup, colour) >= MaxPieces) {
        printf("ERROR: more than %d pieces in piece '%s'\n", MaxPieces, text);
        return false;
    }
    if (kind == King && setup.Count(MakePiece(colour, King)) > 0) {
        printf("ERROR: second king in piece '%s'\n", text);
        return false;
    }
    if (kind == Pawn && (RankOf(square) == 1 || RankOf(square) == 8)) {
        printf("ERROR: pawn on its first or last rank in piece '%s'\n", text);
        return false;
    }
    if (!MaterialIsPossible(setup, colour, kind)) {
        printf("ERROR: more pieces than the missing pawns allow in piece '%s'\n", text);
        return false;
    }
    setup.Add(square, MakePiece(colour, kind));
    return true;
}

// False when a piece was refused (and left out).
bool AddLinePieces(const char* line, char colourLetter, BoardSetup& setup) {
    char word[GameLineSize];
    char text[GameLineSize + 1];
    bool all = true;
    for (const char* cursor = line; NextWord(cursor, word);) {
        text[0] = colourLetter;
        strcpy(text + 1, word);
        all = AddPieceText(text, setup) && all;
    }
    return all;
}

// A word with a "." is a move number, perhaps with the move joined to it
// (12.e2e4); everything else is a move.
void PlayLineMoves(const char* line) {
    char word[GameLineSize];
    for (const char* cursor = line; NextWord(cursor, word);) {
        const char* point = strchr(word, '.');
        if (point == nullptr) {
            PlayTypedMove(word);
        } else if (point[1] != '\0') {
            PlayTypedMove(point + 1);
        }
    }
}

// A game is loaded onto an empty board with no move-ordering history; the
// console shows a blank line for the cleared board.
void ClearGame() {
    ClearPosition();
    ClearHistory();
    printf("\n");
}

bool FirstWordStartsMoves(const char* line) {
    char word[GameLineSize];
    const char* cursor = line;
    if (!NextWord(cursor, word)) return false;
    return strlen(word) > 3 || strchr(word, '.') != nullptr;
}

}  // namespace

bool ReadGameLine(FILE* file, char* line) {
    while (fgets(line, GameLineSize, file) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        const char* first = line;
        while (IsSeparator(*first)) ++first;
        if (*first != '%') return true;
    }
    return false;
}

bool SetUpPosition(const char* whitePieces, const char* blackPieces, const char* state) {
    BoardSetup setup;
    // Both lines are read, White's first, so that each reports its own faults.
    const bool whitePlaced = AddLinePieces(whitePieces, 'w', setup);
    const bool blackPlaced = AddLinePieces(blackPieces, 'b', setup);
    if (!whitePlaced || !blackPlaced || !ReadSetupState(state, setup)) return false;
    SetUpFrom(setup);
    return SetupIsPlayable(setup);
}

// Loading runs with the start-up state (engine plays Black, force mode off),
// which fixes how the file's castling moves are read.
void LoadGame(const char* name) {
    FILE* file = nullptr;
    bool loaded = false;
    char line[GameLineSize];
    do {
        if (name == nullptr || name[0] == '\0') {
            printf("ERROR: filename required\n");
            break;
        }
        std::string path = std::string(gamesFolder) + "/" + name;
        file = fopen(path.c_str(), "r");
        if (file == nullptr) {
            printf("ERROR: cannot open file '%s'\n", path.c_str());
            // A path given where a name belongs: say where games are read from.
            if (const char* slash = strrchr(name, '/'); slash != nullptr)
                printf("Games are read from games/ below the current folder: put the file there and give '-file "
                       "%s'.\n",
                       slash[1] != '\0' ? slash + 1 : "NAME");
            break;
        }
        ClearGame();
        if (!ReadGameLine(file, line)) {
            printf("ERROR: file too small\n");
            break;
        }
        if (FirstWordStartsMoves(line)) {
            SetupInitialPosition();
        } else {
            BoardSetup setup;
            AddLinePieces(line, 'w', setup);
            if (!ReadGameLine(file, line)) {
                printf("ERROR: file too small\n");
                break;
            }
            AddLinePieces(line, 'b', setup);
            if (!ReadGameLine(file, line)) {
                printf("ERROR: file too small\n");
                break;
            }
            if (!ReadSetupState(line, setup)) break;
            SetUpFrom(setup);
            if (!SetupIsPlayable(setup)) break;
            if (!ReadGameLine(file, line)) line[0] = '\0';
        }
        do {
            PlayLineMoves(line);
        } while (ReadGameLine(file, line));
        loaded = true;
    } while (false);

    if (file != nullptr) fclose(file);
    if (loaded) {
        printf("Game loaded\n");
        return;
    }
    printf("Game not loaded\n");
    ClearGame();
    SetupInitialPosition();
}
