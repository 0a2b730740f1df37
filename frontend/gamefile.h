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
void PlacePieceText(const char* text);
