// The engine's unrecoverable errors: print the line, end with status 0.
#pragma once

[[noreturn]] void EndProgram();
[[noreturn]] void OutOfMemory();  // "ERROR: malloc van ptr mislukt"
