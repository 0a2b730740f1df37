#include "frontend/analysis.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/movegen.h"
#include "board/moves.h"
#include "board/position.h"
#include "frontend/coordinates.h"
#include "frontend/flags.h"
#include "frontend/input.h"
#include "frontend/output.h"
#include "frontend/standard.h"
#include "search/driver.h"

namespace {

// A hint's own search when the last line predicts nothing: short, as the
// GUI waits for the answer.
constexpr int HintDepth = 5;
constexpr double HintSeconds = 1.0;

// Left-out root moves belong to the position they were given in.
struct Exclusions {
    std::vector<Move> moves;
    uint16_t atPly = 0;
    HashKey atKey{};
    bool ForThisPosition() const { return atPly == ply && SameKey(atKey, positionKey[ply]); }
};

// The predicted reply, for the position after the engine's move.
struct Prediction {
    bool known = false;
    Move reply{};
    uint16_t atPly = 0;
    HashKey atKey{};
    bool ForThisPosition() const { return known && atPly == ply && SameKey(atKey, positionKey[ply]); }
};

// Written by this file's commands only; "new" leaves it alone, as a GUI
// ends an analysis with exit.
struct AnalysisSession {
    bool active = false;
    bool searched = false;  // a search of the analysis has run (for ".")
    Exclusions exclusions;
    Prediction prediction;
};
AnalysisSession analysis;

std::vector<Move> LegalMoves() {
    uint8_t count = 0;
    Move* list = nullptr;
    GenerateMoves(count, list);
    std::vector<Move> moves(list, list + count);
    FreeMoveList(list);
    return moves;
}

bool StartsWithDot(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line[start] == '.' && line.find_first_not_of(" \t", start + 1) == std::string::npos;
}

// Status requests are answered here; every other line (and the end of the
// input) ends the search, to be carried out by the loop.
bool PollAnalysis() {
    if (!InputWaiting()) return false;
    std::string line;
    while (WaitingLine(0, line) && StartsWithDot(line)) {
        TakeWaitingLine(0);
        PrintAnalysisStatus();
    }
    return InputWaiting();
}

}  // namespace

void BeginAnalysis() {
    analysis.active = true;
    protocol.game.forceMode = 1;
}

void EndAnalysis() { analysis.active = false; }

bool Analyzing() { return analysis.active; }

void AnalyseOnce() {
    SearchConfig config;
    config.post = protocol.game.postThinking != 0;
    config.thinking = ReportThinking;
    config.poll = PollAnalysis;
    if (!analysis.exclusions.ForThisPosition()) analysis.exclusions = Exclusions{{}, ply, positionKey[ply]};
    config.excluded = analysis.exclusions.moves;
    Move move{};
    int16_t score = 0;
    analysis.searched = true;
    SearchBestMove(config, move, score);
}

void PrintAnalysisStatus() {
    if (!analysis.active || !analysis.searched) return;
    const SearchProgress now = CurrentProgress();
    std::string best;
    if (now.best.from != NoSquare) best = " " + CoordinateText(now.best);
    ProtocolLine("stat01: %ld %lu %d %d %d%s\n", static_cast<long>(now.seconds * 100),
                 static_cast<unsigned long>(now.nodes), now.depth, now.movesLeft, now.totalMoves, best.c_str());
}

void ExcludeRootMoves(const char* argument, bool exclude) {
    if (!analysis.exclusions.ForThisPosition()) analysis.exclusions = Exclusions{{}, ply, positionKey[ply]};
    std::vector<Move>& moves = analysis.exclusions.moves;
    if (strcmp(argument, "all") == 0) {
        moves = exclude ? LegalMoves() : std::vector<Move>{};
        return;
    }
    Move move{};
    if (!FindCoordinateMove(argument, move)) {
        printf("ERROR: no legal move '%s' to %s\n", argument, exclude ? "exclude" : "include");
        return;
    }
    std::erase_if(moves, [&move](const Move& other) { return SameMove(other, move); });
    if (exclude) moves.push_back(move);
}

void AnswerHint() {
    if (analysis.prediction.ForThisPosition()) {
        ProtocolLine("Hint: %s\n", CoordinateText(analysis.prediction.reply).c_str());
        return;
    }
    SearchConfig config;
    config.depth = HintDepth;
    config.hardSeconds = HintSeconds;
    config.post = false;
    Move move{};
    int16_t score = 0;
    SearchBestMove(config, move, score);
    if (move.from != NoSquare) ProtocolLine("Hint: %s\n", CoordinateText(move).c_str());
}

void NoteEngineMove(const std::vector<Move>& line) {
    analysis.prediction.known = line.size() >= 2;
    if (!analysis.prediction.known) return;
    analysis.prediction.reply = line[1];
    analysis.prediction.atPly = ply;
    analysis.prediction.atKey = positionKey[ply];
}
