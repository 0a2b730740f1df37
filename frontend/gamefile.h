// Game files under games/: optional set-up section, then the moves.
#pragma once

#include <cstdio>

constexpr const char* gamesFolder = "games";
constexpr int GameLineSize = 256;  // 255 characters and the terminator

void LoadGame(const char* name);
// Next line that is no comment, without its line end; false at the end of the
// file. A longer line arrives in pieces of 255 characters.
bool ReadGameLine(FILE* file, char* line);
// A whole set-up as a game file gives it: the pieces of each side as words
// ("Ke1 Pe2", colour letter left out; a piece no legal game could have, such
// as a 17th piece, a second king, a pawn on its first or last rank or more
// promoted pieces than missing pawns, is refused), then the line of side to
// move, en-passant square and castling words ("WTM ws wl"). False, after the
// reasons, when a piece is refused or the position cannot be played; the
// position is then left as it was or set up unplayable, and must be replaced.
bool SetUpPosition(const char* whitePieces, const char* blackPieces, const char* state);
