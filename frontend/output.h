// Two kinds of output line: protocol lines for the GUI, and everything else
// (banner, settings, statistics), which the standard protocol mode marks as
// comments and the UCI mode as info strings, so that no client takes it for
// a command or a move.
#pragma once

// From now on every line printed to stdout starts with "#"; protocol lines go
// out through ProtocolLine unmarked. Call before anything is printed.
void MarkOutputAsComments();
// The same with "info string " before every line; empty lines are left out.
void MarkOutputAsInfoStrings();
// One line (or more) for the GUI, printf-style, written at once.
void ProtocolLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
