// The standard mode's analysis: the position searched without end, its
// thinking lines shown (after post), until the GUI leaves analysis or ends
// the program; a new position is searched anew. The GUI may leave root moves
// out of it and ask for a hint or for the book.
#pragma once

#include <vector>

#include "base/types.h"

// "analyze" and "exit". In analysis the engine plays neither side; after it,
// it waits for go, white or black as after force.
void BeginAnalysis();
void EndAnalysis();
bool Analyzing();
// The position analysed at once, each line waiting in the input stopping it
// except ".", which is answered while it runs.
void AnalyseOnce();
// ".": stat01: centiseconds, nodes, depth, root moves not begun, all root
// moves, and the best move so far.
void PrintAnalysisStatus();
// "exclude MOVE|all", "include MOVE|all": root moves left out of the analysis
// of this position; forgotten when the position changes.
void ExcludeRootMoves(const char* argument, bool exclude);
// "hint": the reply the engine's last line predicts when the opponent is to
// answer that move, else the best move of a short search.
void AnswerHint();
// The engine's move has been made, at the head of its line: the reply the
// line predicts becomes the hint.
void NoteEngineMove(const std::vector<Move>& line);
