// Matching a typed move against the legal moves and playing it.
#pragma once

// text: a writable buffer of the caller, normalised in place (room for 256 bytes
// is not needed: normalising never lengthens by more than one character).
void PlayTypedMove(char* text);
