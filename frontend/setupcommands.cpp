/*
 * Turns the GUI's edit lines and FEN texts into a letter diagram, and the diagram into the piece
 * lists and state line that SetUpPosition takes. Edit mode keeps one diagram in the shared `edit`
 * session from BeginEdit to the "." line, and the board itself is not touched until then; a FEN
 * builds its own diagram in one call. Both end in SetUpOrKeep, which saves the running game before
 * the attempt and replays it from its first position when the attempt is refused.
 */
#include "frontend/setupcommands.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/moves.h"
#include "board/position.h"
#include "frontend/gamefile.h"

namespace {

constexpr char EmptySquare = '.';
// The order must follow the piece kinds' bits, since LetterOf pairs letter i with `Pawn << i`.
constexpr const char* pieceLetters = "PNBRQK";

// A position as letters, a1 first (upper case White), plus what the set-up
// line says about it.
struct Diagram {
    // Has no initial value: DiagramOfBoard and ReadPlacement each write all 64 entries before they
    // are read.
    char squares[64];
    int side = White;
    Square enPassant = NoSquare;
    bool castling[2][2] = {};  // [colour][0 short, 1 long]
};

// The "edit" mode's session: whether it runs, the colour its piece lines
// place and the position they build.
struct EditSession {
    bool active = false;
    int colour = White;
    Diagram diagram;
};
EditSession edit;

// Files and ranks count from 1: e1 is (1 - 1) * 8 + 4 = 4, h8 is 7 * 8 + 7 = 63.
constexpr int Index(int file, int rank) { return (rank - 1) * 8 + (file - 1); }

char LetterOf(PieceCode code) {
    const char* kinds = pieceLetters;
    for (int i = 0; i < 6; ++i)
        if (IsKind(code, static_cast<PieceCode>(Pawn << i))) {
            const char letter = kinds[i];
            return ColourOf(code) == White ? letter : static_cast<char>(letter - 'A' + 'a');
        }
    return EmptySquare;
}

Diagram DiagramOfBoard() {
    Diagram diagram;
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) {
            const PieceCode code = board[MakeSquare(file, rank)];
            diagram.squares[Index(file, rank)] = code == Empty ? EmptySquare : LetterOf(code);
        }
    diagram.side = sideToMove;
    // The board and the diagram mark "no en passant" with different constants, so the board's
    // marker is not copied across.
    if (epSquare[ply] != NoEpSquare) diagram.enPassant = epSquare[ply];
    diagram.castling[White][0] = castlingRights[ply] & WhiteShortRight;
    diagram.castling[White][1] = castlingRights[ply] & WhiteLongRight;
    diagram.castling[Black][0] = castlingRights[ply] & BlackShortRight;
    diagram.castling[Black][1] = castlingRights[ply] & BlackLongRight;
    return diagram;
}

// King and rook on their home squares: the rights a diagram without a
// castling field is given.
void InferCastling(Diagram& diagram) {
    for (int colour : {White, Black}) {
        const int rank = colour == White ? 1 : 8;
        const char king = colour == White ? 'K' : 'k';
        const char rook = colour == White ? 'R' : 'r';
        // Both flags are assigned, not just set, so rights copied earlier from the board are
        // replaced.
        const bool kingHome = diagram.squares[Index(5, rank)] == king;
        diagram.castling[colour][0] = kingHome && diagram.squares[Index(8, rank)] == rook;
        diagram.castling[colour][1] = kingHome && diagram.squares[Index(1, rank)] == rook;
    }
}

// Writes each piece as an upper-case letter and its square into its colour's list: 'K' on e1 adds
// "Ke1 " to White's, 'p' on d5 adds "Pd5 " to Black's. The state line starts with the side to
// move, then the en passant square and castling words, as in "BTM e3 ws wl bs bl". The result is
// SetUpPosition's verdict.
bool SetUpDiagram(const Diagram& diagram) {
    std::string pieces[2];
    for (int rank = 1; rank <= 8; ++rank)
        for (int file = 1; file <= 8; ++file) {
            const char letter = diagram.squares[Index(file, rank)];
            if (letter == EmptySquare) continue;
            const bool white = letter >= 'A' && letter <= 'Z';
            std::string& words = pieces[white ? White : Black];
            words += white ? letter : static_cast<char>(letter - 'a' + 'A');
            words += static_cast<char>('a' + file - 1);
            words += static_cast<char>('0' + rank);
            words += ' ';
        }
    std::string state = diagram.side == White ? "WTM" : "BTM";
    if (diagram.enPassant != NoSquare) {
        state += ' ';
        state += static_cast<char>('a' + FileOf(diagram.enPassant) - 1);
        state += static_cast<char>('0' + RankOf(diagram.enPassant));
    }
    // Rows are indexed by colour value, so their order must match the values of Black and White.
    constexpr const char* castlingWords[2][2] = {{"bs", "bl"}, {"ws", "wl"}};
    for (int colour : {White, Black})
        for (int side = 0; side < 2; ++side)
            if (diagram.castling[colour][side]) state += std::string(" ") + castlingWords[colour][side];
    return SetUpPosition(pieces[White].c_str(), pieces[Black].c_str(), state.c_str());
}

// The game as its first position and the moves from there, to be put back
// when a new set-up is refused.
struct SavedGame {
    Diagram start;
    std::vector<Move> moves;
};

// The first position is not stored anywhere here, so it is found by taking back the whole game,
// reading the board at ply 0 and playing the moves again. The game ends up at the ply it had
// before.
SavedGame SaveGame() {
    SavedGame saved;
    saved.moves.assign(gameRecord.moves, gameRecord.moves + ply);
    // Unmaking counts `ply` down to 0, so the number of moves to replay is kept apart.
    const uint16_t played = ply;
    while (ply > 0) UnmakeMove();
    saved.start = DiagramOfBoard();
    for (int i = 0; i < played; ++i) MakeMove(saved.moves[static_cast<size_t>(i)]);
    return saved;
}

void RestoreGame(const SavedGame& saved) {
    SetUpDiagram(saved.start);
    for (const Move& move : saved.moves) MakeMove(move);
}

// Sets up the diagram, or puts the old game back.
bool SetUpOrKeep(const Diagram& diagram) {
    // Must come before SetUpDiagram: the old moves and first position are read from the live board
    // and record.
    const SavedGame saved = SaveGame();
    if (SetUpDiagram(diagram)) return true;
    printf("ERROR: position refused, the previous one is kept\n");
    RestoreGame(saved);
    return false;
}

// Accepts exactly two characters, so "e10" fails. The tests run left to right and stop at an early
// terminator, so a short text is not read past its end; on failure `file` and `rank` keep their
// values.
bool ReadSquare(const char* text, int& file, int& rank) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8' || text[2] != '\0') return false;
    file = text[0] - 'a' + 1;
    rank = text[1] - '0';
    return true;
}

bool ReadPlacement(const std::string& text, Diagram& diagram) {
    BoardSetup placed;
    std::string error;
    if (!ParseFenPlacement(text, placed, error)) return false;
    // Reached only after a successful parse, so a bad placement leaves the diagram as it was. The
    // parser lists only the pieces, hence the clearing first.
    memset(diagram.squares, EmptySquare, sizeof diagram.squares);
    for (int i = 0; i < placed.count; ++i) {
        const PieceEntry& piece = placed.pieces[i];
        diagram.squares[Index(FileOf(piece.square), RankOf(piece.square))] = LetterOf(piece.code);
    }
    return true;
}

// Letters may come in any order or repeat. Those before an unknown letter have already set their
// flags, so after false the diagram must not be used.
bool ReadCastling(const std::string& text, Diagram& diagram) {
    if (text == "-") return true;
    for (char c : text) {
        switch (c) {
            case 'K': diagram.castling[White][0] = true; break;
            case 'Q': diagram.castling[White][1] = true; break;
            case 'k': diagram.castling[Black][0] = true; break;
            case 'q': diagram.castling[Black][1] = true; break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool EditModeActive() { return edit.active; }

void BeginEdit() {
    edit.active = true;
    edit.colour = White;
    edit.diagram = DiagramOfBoard();
}

bool EditLine(const char* word) {
    if (strcmp(word, ".") == 0) {
        // Cleared before the set-up, so edit mode ends even when the position is refused.
        edit.active = false;
        // No edit line gives the side, en passant or castling: the side comes from the board, en
        // passant is dropped, and castling is inferred last, from the finished squares.
        edit.diagram.side = sideToMove;
        edit.diagram.enPassant = NoSquare;
        InferCastling(edit.diagram);
        return SetUpOrKeep(edit.diagram);
    }
    if (strcmp(word, "#") == 0) {
        memset(edit.diagram.squares, EmptySquare, sizeof edit.diagram.squares);
        return true;
    }
    if (strcmp(word, "c") == 0) {
        // Relies on the two colours being 0 and 1.
        edit.colour = 1 - edit.colour;
        return true;
    }
    int file = 0, rank = 0;
    const char letter = word[0];
    // The empty word is ruled out first, as `word + 1` would point past its terminator.
    if (letter == '\0' || !ReadSquare(word + 1, file, rank)) {
        printf("ERROR: piece and square expected in edit mode, not '%s'\n", word);
        // A bad line still returns true: false is kept for a refused set-up, and editing goes on.
        return true;
    }
    if (letter == 'x' || letter == 'X') {
        // Clears the square whichever colour is being placed. Piece letters must be upper case;
        // the colour comes from the session, so "Ng8" after "c" stores 'n'.
        edit.diagram.squares[Index(file, rank)] = EmptySquare;
    } else if (letter != '\0' && strchr(pieceLetters, letter) != nullptr) {
        edit.diagram.squares[Index(file, rank)] = edit.colour == White ? letter : static_cast<char>(letter - 'A' + 'a');
    } else {
        printf("ERROR: unknown piece in edit mode: '%s'\n", word);
    }
    return true;
}

// Splits at blanks and needs the first four fields: placement, side, castling, en passant. Further
// fields, such as the move counters, are ignored. Unlike edit mode, castling rights are taken from
// the text and not inferred.
bool SetBoardFromFen(const std::string& fen) {
    std::istringstream stream(fen);
    std::vector<std::string> fields;
    for (std::string field; stream >> field;) fields.push_back(field);
    Diagram diagram;
    int file = 0, rank = 0;
    // The count is tested first, which keeps the indexing below in range.
    const bool readable = fields.size() >= 4 && ReadPlacement(fields[0], diagram) &&
                          (fields[1] == "w" || fields[1] == "b") && ReadCastling(fields[2], diagram) &&
                          (fields[3] == "-" || ReadSquare(fields[3].c_str(), file, rank));
    if (!readable) {
        printf("ERROR: no position in '%s'\n", fen.c_str());
        return false;
    }
    diagram.side = fields[1] == "w" ? White : Black;
    // `file` and `rank` hold a square only when the field was not "-", since ReadSquare is skipped
    // for it.
    if (fields[3] != "-") diagram.enPassant = MakeSquare(file, rank);
    return SetUpOrKeep(diagram);
}
