// Writes a random.tab generated from a fixed seed, so that test fixtures and
// experiments can share reproducible keys: velmora-randomtab SEED [PATH].
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board/zobrist.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: velmora-randomtab SEED [PATH]\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long seed = strtoul(argv[1], &end, 10);
    if (errno != 0 || *end != '\0' || end == argv[1] || seed > 0xFFFFFFFFul) {
        fprintf(stderr, "ERROR: bad seed '%s'\n", argv[1]);
        return 2;
    }
    const char* path = argc == 3 ? argv[2] : randomTabName;
    GenerateHashTables(static_cast<uint32_t>(seed));
    if (!WriteRandomTab(path)) {
        fprintf(stderr, "ERROR: cannot write '%s'\n", path);
        return 1;
    }
    return 0;
}
