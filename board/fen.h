// Setting up a position from FEN text, for the perft tool and the tests, and
// reading a FEN's placement, for the setboard command too. The piece lists
// follow the FEN's order: rank 8 to rank 1, files a to h.
#pragma once

#include <string>

#include "board/setup.h"

// The placement field alone (rank 8 first) into `setup`, in the field's
// order; false, with a one-line reason in `error`, when it does not describe
// eight ranks of eight squares. Counts and kings are not judged.
bool ParseFenPlacement(const std::string& text, BoardSetup& setup, std::string& error);
// False, with a one-line reason in `error`, when the text is no valid FEN;
// the position is then the initial one. The move counters, when given, must
// be numbers but are not used: the position starts at ply 0.
bool SetupFromFen(const std::string& fen, std::string& error);
