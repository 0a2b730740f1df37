// velmora-perft DEPTH [POSITION]: counts the leaves of the legal move tree and
// prints them per root move. POSITION is a FEN in one argument or the path of
// a game file (which must lie in a folder named games, as the engine reads
// them), counted from the position after its last move; without it the
// initial position is counted. Counts go to standard output, errors to
// standard error.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/moves.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "board/rays.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "frontend/gamefile.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t keySeed = 20261222;  // any keys do; no random.tab is read or written
constexpr int MaxDepth = 20;

constexpr const char* Usage =
    "usage: velmora-perft DEPTH [FEN | GAMEFILE]\n"
    "Counts the leaf nodes of the legal-move tree DEPTH plies deep (0 to 20) with\n"
    "the engine's own move generator, make and unmake, and prints them per root move.\n"
    "  FEN       a position as one argument; the last two fields may be left out\n"
    "  GAMEFILE  a game file in a folder named games; the position after its\n"
    "            last move is counted (a game that ends in mate counts 0)\n"
    "Without a position the initial position is counted.\n";

int Fail(const std::string& message) {
    fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// The start-up tables without the console output and without random.tab.
void InitTables() {
    GenerateHashTables(keySeed);
    ClearPosition();
    BuildRayTables();
    FillPieceChars();
    InitMaterialTable();
    SetupInitialPosition();
}

// LoadGame reads games/<name> below the current directory and reports on
// standard output. Its report of a loaded game stays there, before the
// counts; a failed load's lines are the diagnosis and go to standard error.
bool LoadGameFile(const fs::path& path, std::string& error) {
    const fs::path absolute = fs::absolute(path);
    if (absolute.parent_path().filename() != gamesFolder) {
        error = "game file '" + path.string() + "' must lie in a folder named " + gamesFolder;
        return false;
    }
    std::error_code code;
    fs::current_path(absolute.parent_path().parent_path(), code);
    if (code) {
        error = "cannot enter the folder of '" + path.string() + "'";
        return false;
    }
    FILE* capture = tmpfile();
    if (capture == nullptr) {
        error = "cannot capture the game loader's output";
        return false;
    }
    fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    LoadGame(absolute.filename().c_str());
    fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    rewind(capture);
    std::string report;
    bool loaded = false;
    char line[GameLineSize];
    while (fgets(line, sizeof line, capture) != nullptr) {
        report += line;
        if (strcmp(line, "Game loaded\n") == 0) loaded = true;
    }
    fclose(capture);
    fputs(report.c_str(), loaded ? stdout : stderr);
    if (!loaded) error = "game file '" + path.string() + "' not loaded";
    return loaded;
}

bool ParseDepth(const char* text, int& depth) {
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > MaxDepth) return false;
    depth = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-help") == 0)) {
        fputs(Usage, stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) return Fail("usage: velmora-perft DEPTH [FEN | GAMEFILE] (see --help)");
    int depth = 0;
    if (!ParseDepth(argv[1], depth)) return Fail("bad depth '" + std::string(argv[1]) + "' (0 to 20)");
    InitTables();
    if (argc == 3) {
        const std::string position = argv[2];
        std::string error;
        std::error_code code;
        const bool isFile = fs::is_regular_file(position, code);
        if (!isFile && position.find(' ') == std::string::npos)
            return Fail("'" + position + "' is neither a game file nor a FEN");
        const bool ok = isFile ? LoadGameFile(position, error) : SetupFromFen(position, error);
        if (!ok) return Fail(isFile ? error : "bad FEN '" + position + "': " + error);
    }

    const auto start = std::chrono::steady_clock::now();
    uint64_t nodes = 0;
    if (depth == 0) {
        nodes = 1;
    } else {
        uint8_t count = 0;
        Move* list = nullptr;
        GenerateMoves(count, list);
        for (int i = 0; i < count; ++i) {
            MakeMove(list[i]);
            const uint64_t below = Perft(depth - 1);
            UnmakeMove();
            printf("%s: %llu\n", CoordinateText(list[i]).c_str(), static_cast<unsigned long long>(below));
            nodes += below;
        }
        if (count > 0) FreeMoveList(list);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("Nodes searched: %llu\n", static_cast<unsigned long long>(nodes));
    printf("Time: %.3f s, %.0f nodes per second\n", seconds, seconds > 0 ? nodes / seconds : 0.0);
    return allocatedMoveLists == 0 ? 0 : Fail("move lists left allocated");
}
