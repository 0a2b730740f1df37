// Setting up a position from FEN text, for the perft tool and the tests. The
// piece lists follow the FEN's order: rank 8 to rank 1, files a to h.
#pragma once

#include <string>

// False, with a one-line reason in `error`, when the text is no valid FEN;
// the position is then the initial one. The move counters, when given, must
// be numbers but are not used: the position starts at ply 0.
bool SetupFromFen(const std::string& fen, std::string& error);
