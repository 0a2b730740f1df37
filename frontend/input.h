// Command lines read on a thread of their own, so that the search can see
// what the GUI sent while it runs (the standard protocol mode).
#pragma once

#include <string>

// Starts the reader; standard input is read by it alone from then on.
void StartInputReader();
// The next line without its line end; false at the end of input. Waits.
bool NextInputLine(std::string& line);
// True once a line is waiting that NextInputLine has not handed out.
bool InputWaiting();
// The waiting lines, oldest first, for a look during the search; `take`
// removes the line at that index.
bool WaitingLine(size_t index, std::string& line);
void TakeWaitingLine(size_t index);
// True when the input has ended and no more than `count` lines wait: the
// first `count` waiting lines are the last.
bool InputEndsAfter(size_t count);
