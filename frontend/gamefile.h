// Game files under games/: optional set-up section, then the moves.
#pragma once

#include <cstdio>

constexpr const char* gamesFolder = "games";
constexpr int GameLineSize = 256;  // 255 characters and the terminator

void LoadGame(const char* name);
// Next line that is no comment, without its line end; false at the end of the
// file. A longer line arrives in pieces of 255 characters.
bool ReadGameLine(FILE* file, char* line);
// Places the piece described by a colour letter and a piece word ("wKe1",
// "be7"), or prints why not; pieces that no legal game could have (a 17th
// piece, a second king, a pawn on its first or last rank, more promoted
// pieces than missing pawns) are refused and left out.
// False when the piece was refused.
bool PlacePieceText(const char* text);
// A whole set-up as a game file gives it: the pieces of each side as words
// ("Ke1 Pe2", colour letter left out), then the line of side to move,
// en-passant square and castling words ("WTM ws wl"). False, after the
// reasons, when a piece is refused or the position cannot be played; the
// board is then left half set up and must be replaced.
bool SetUpPosition(const char* whitePieces, const char* blackPieces, const char* state);
