#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

// Every way out of the engine ends with status 0; output already written must
// reach the GUI first.
void EndProgram() {
    fflush(stdout);
    exit(0);
}

void OutOfMemory() {
    printf("ERROR: malloc van ptr mislukt\n");
    EndProgram();
}
