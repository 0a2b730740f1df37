// Game files under games/: optional set-up section, then the moves.
#pragma once

#include <cstdio>

constexpr const char* gamesFolder = "games";
constexpr int GameLineSize = 256;

void LoadGame(const char* name);
bool ReadGameLine(FILE* file, char* line);
void PlacePieceText(const char* text);
