/*
 * Turns FEN text into the global position in two stages. The fields are first parsed into a local
 * BoardSetup, pieces before side, castling and en passant, because those later steps look at the
 * pieces and the side already read. Only a setup that passes every text check is placed with
 * SetUpFrom, and the rules that need attack detection are then tested on the placed position. The
 * first failing step leaves its reason in `error`, and any failure ends with the initial position
 * on the board.
 */
#include "board/fen.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "board/attacks.h"
#include "board/position.h"
#include "board/setup.h"

namespace {

// The letter's index in `letters` shifts Pawn to the kind's bit, so the string's order must match
// the order of the kind bits. 'N' is lowered to 'n', index 1, giving Pawn << 1, and its upper case
// makes it White.
PieceCode PieceFromLetter(char letter) {
    static constexpr char letters[] = "pnbrqk";
    const char* found = strchr(letters, tolower(static_cast<unsigned char>(letter)));
    // strchr also finds the string's terminating zero, so a zero character has to be refused
    // separately.
    if (found == nullptr || letter == '\0') return Empty;
    const PieceCode kind = static_cast<PieceCode>(Pawn << (found - letters));
    return MakePiece(isupper(static_cast<unsigned char>(letter)) ? White : Black, kind);
}

// Guarantees one king a side, which the attack tests in CheckPlacedPosition rely on when they read
// kingSquare.
bool CheckMaterial(const BoardSetup& fen, std::string& error) {
    int pieces[2] = {0, 0}, kings[2] = {0, 0};
    for (int i = 0; i < fen.count; ++i) {
        const PieceCode code = fen.pieces[i].code;
        const int rank = RankOf(fen.pieces[i].square);
        ++pieces[ColourOf(code)];
        if (code & King) ++kings[ColourOf(code)];
        if ((code & Pawn) && (rank == 1 || rank == 8)) {
            error = "pawn on the first or last rank";
            return false;
        }
    }
    for (int colour : {Black, White}) {
        const char* name = colour == White ? "White" : "Black";
        if (pieces[colour] > MaxPieces) {
            error = std::string(name) + " has more than 16 pieces";
            return false;
        }
        if (kings[colour] != 1) {
            error = std::string(name) + " does not have exactly one king";
            return false;
        }
    }
    return true;
}

// Each right needs its king and rook still on their home squares.
bool ParseCastling(const std::string& text, BoardSetup& fen, std::string& error) {
    if (text == "-") return true;
    struct Right {
        char letter;
        uint8_t bit;
        Square king, rook;
        PieceCode colour;
    };
    static constexpr Right rights[] = {{'K', WhiteShortRight, MakeSquare(5, 1), MakeSquare(8, 1), White},
                                       {'Q', WhiteLongRight, MakeSquare(5, 1), MakeSquare(1, 1), White},
                                       {'k', BlackShortRight, MakeSquare(5, 8), MakeSquare(8, 8), Black},
                                       {'q', BlackLongRight, MakeSquare(5, 8), MakeSquare(1, 8), Black}};
    for (char ch : text) {
        const Right* right = nullptr;
        for (const Right& r : rights)
            if (r.letter == ch) right = &r;
        // A repeated letter is refused as well: in "KK" the second K finds its bit already set.
        // The order of the letters is free.
        if (right == nullptr || (fen.rights & right->bit)) {
            error = "bad castling field '" + text + "'";
            return false;
        }
        if (fen.At(right->king) != MakePiece(right->colour, King) ||
            fen.At(right->rook) != MakePiece(right->colour, Rook)) {
            error = std::string("castling right '") + ch + "' without king and rook on their home squares";
            return false;
        }
        fen.rights |= right->bit;
    }
    return true;
}

// The square passed over must lie behind an enemy pawn that can just have made
// its double step: both squares it crossed are empty.
bool ParseEnPassant(const std::string& text, BoardSetup& fen, std::string& error) {
    if (text == "-") return true;
    const int us = fen.side;
    const int forward = us == White ? 16 : -16;
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] != (us == White ? '6' : '3')) {
        error = "impossible en-passant square '" + text + "'";
        return false;
    }
    // With White to move and "e6", `forward` is one rank up: the black pawn must stand on e5,
    // while e6 and e7 must be empty.
    const Square passed = MakeSquare(text[0] - 'a' + 1, text[1] - '0');
    if (fen.At(static_cast<Square>(passed - forward)) != MakePiece(1 - us, Pawn) || fen.At(passed) != Empty ||
        fen.At(static_cast<Square>(passed + forward)) != Empty) {
        error = "impossible en-passant square '" + text + "'";
        return false;
    }
    fen.ep = passed;
    return true;
}

// One to five digits; only the form is judged, as the value is never used.
bool ParseCounter(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char ch : text)
        if (!isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Checks that need the pieces on the board: the side not to move must not be
// in check, at most two pieces may give check, and the double step behind an
// en-passant square must have been legal: in the position before it, with the
// pawn on its start square and its side to move, the other king was not
// attacked. That position is set up in turn, and the FEN's one again after it.
bool CheckPlacedPosition(const BoardSetup& fen, std::string& error) {
    // Reads the global position, so SetUpFrom(fen) must have run just before.
    const int us = sideToMove;
    const int them = 1 - us;
    if (IsAttacked(kingSquare[them], us, occupied)) {
        error = "the side not to move is in check";
        return false;
    }
    if (FindChecksAndPins().checkCount > 2) {
        error = "more than two pieces give check";
        return false;
    }
    if (fen.ep == NoEpSquare) return true;
    const int forward = us == White ? 16 : -16;
    BoardSetup before = fen;
    // Takes the double step back: for White to move and e6, the black pawn on e5 returns to e7.
    for (int i = 0; i < before.count; ++i)
        if (before.pieces[i].square == fen.ep - forward)
            before.pieces[i].square = static_cast<Square>(fen.ep + forward);
    before.side = static_cast<uint8_t>(them);
    before.ep = NoEpSquare;
    SetUpFrom(before);
    // The answer is kept in a local because the next line replaces the position it was asked of.
    const bool leftInCheck = IsAttacked(kingSquare[us], them, occupied);
    // Done before the result is looked at, so that the FEN's own position is back on success too.
    SetUpFrom(fen);
    if (leftInCheck) {
        error = "impossible en-passant square: the double step would have left its king in check";
        return false;
    }
    return true;
}

}  // namespace

bool ParseFenPlacement(const std::string& text, BoardSetup& setup, std::string& error) {
    // `file` is the next square to fill and reaches 9 when the rank is full: "4p3" takes it from 1
    // to 5, the pawn goes on file 5, and then 6 + 3 = 9.
    int rank = 8, file = 1;
    for (char ch : text) {
        if (ch == '/') {
            if (file != 9) {
                error = "rank " + std::to_string(rank) + " does not have eight squares";
                return false;
            }
            // A slash after the eighth rank fails here, even with nothing behind it.
            if (--rank < 1) {
                error = "more than eight ranks";
                return false;
            }
            file = 1;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 9) {
                error = "rank " + std::to_string(rank) + " has more than eight squares";
                return false;
            }
        } else {
            const PieceCode code = PieceFromLetter(ch);
            if (code == Empty) {
                error = std::string("bad piece letter '") + ch + "'";
                return false;
            }
            // Together with the rank test this keeps Add to at most 64 calls, each with a square
            // on the board. Pieces added before an error stay in `setup`.
            if (file > 8) {
                error = "rank " + std::to_string(rank) + " has more than eight squares";
                return false;
            }
            setup.Add(MakeSquare(file++, rank), code);
        }
    }
    // Catches too few ranks, a short last rank and empty text, for which no slash made the check.
    if (rank != 1 || file != 9) {
        error = "the placement does not have eight ranks of eight squares";
        return false;
    }
    return true;
}

bool SetupFromFen(const std::string& text, std::string& error) {
    std::istringstream stream(text);
    std::vector<std::string> fields;
    // Splitting on whitespace lets leading, trailing and repeated blanks pass.
    for (std::string field; stream >> field;) fields.push_back(field);
    BoardSetup fen;
    bool ok = true;
    if (fields.size() < 4 || fields.size() > 6) {
        error = "a FEN has four to six fields, not " + std::to_string(fields.size());
        ok = false;
    }
    // Each && stops at the first failure, so later steps neither run on half-read data nor
    // overwrite the reason in `error`.
    ok = ok && ParseFenPlacement(fields[0], fen, error) && CheckMaterial(fen, error);
    if (ok && fields[1] != "w" && fields[1] != "b") {
        error = "side to move must be 'w' or 'b', not '" + fields[1] + "'";
        ok = false;
    }
    // Must precede ParseEnPassant, which takes the capturing side and the expected rank from
    // fen.side.
    if (ok) fen.side = fields[1] == "w" ? White : Black;
    ok = ok && ParseCastling(fields[2], fen, error) && ParseEnPassant(fields[3], fen, error);
    for (size_t i = 4; ok && i < fields.size(); ++i) {
        if (!ParseCounter(fields[i])) {
            error = "bad move counter '" + fields[i] + "'";
            ok = false;
        }
    }
    if (ok) {
        SetUpFrom(fen);
        ok = CheckPlacedPosition(fen, error);
    }
    // Also runs when only the text was bad and nothing had been placed, so the position held
    // before the call is lost on every failure.
    if (!ok) SetupInitialPosition();
    return ok;
}
