// Setting up a position from the GUI: "edit" mode (#, piece lines, c, .) and
// "setboard" with a FEN. Both go through the game file's set-up checks; a
// position they refuse leaves the old game in place.
#pragma once

#include <string>

bool EditModeActive();
void BeginEdit();  // "edit": the current position becomes the one edited
// One line inside edit mode: "#" clears the board, "c" switches colour, a
// piece letter and a square places a piece ("x" clears the square), "."
// sets the position up and leaves edit mode. False when the set-up was refused.
bool EditLine(const char* word);
// "setboard": false, after the reasons, when the text is no position.
bool SetBoardFromFen(const std::string& fen);
