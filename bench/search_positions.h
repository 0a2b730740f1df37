// The positions of the search benchmark, read from bench/positions.txt (the
// one list that the C++ benchmark, its Python scripts and the signature test
// share), and the search of one of them with the default settings. A test
// pins the sum of the pinned positions' node counts (the signature), which
// only a change of the search's behaviour can move.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "base/types.h"
#include "board/fen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "search/driver.h"
#include "search/searchstate.h"
#include "table/ttable.h"

struct BenchPosition {
    bool pinned;  // part of the signature; otherwise timed only
    int depth;
    std::string phase;
    std::string fen;
};

namespace bench_detail {

inline std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The fields of a `kind | depth | phase | FEN` line, blanks around each cut.
inline std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t bar = line.find('|', start);
        fields.push_back(Trimmed(line.substr(start, bar == std::string_view::npos ? bar : bar - start)));
        if (bar == std::string_view::npos) return fields;
        start = bar + 1;
    }
}

}  // namespace bench_detail

// Every position of the file in order; blank lines and lines starting with
// '#' are skipped. A malformed line is an error naming its line number, since
// a silently dropped position would change the signature's meaning.
inline std::vector<BenchPosition> ReadBenchPositions(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read bench positions from " + path);
    std::vector<BenchPosition> positions;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view text = bench_detail::Trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        const std::vector<std::string_view> fields = bench_detail::Fields(text);
        const std::string where = path + ":" + std::to_string(number);
        if (fields.size() != 4) throw std::runtime_error(where + ": expected kind | depth | phase | FEN");
        if (fields[0] != "pinned" && fields[0] != "deep")
            throw std::runtime_error(where + ": kind must be pinned or deep");
        int depth = 0;
        for (char c : fields[1]) {
            if (c < '0' || c > '9' || depth > MaxDepth) throw std::runtime_error(where + ": bad depth");
            depth = depth * 10 + (c - '0');
        }
        if (depth < 1 || depth > MaxDepth) throw std::runtime_error(where + ": bad depth");
        positions.push_back(BenchPosition{fields[0] == "pinned", depth, std::string(fields[2]), std::string(fields[3])});
    }
    return positions;
}

struct BenchResult {
    uint32_t nodes;  // as reported: the nodes searched, without the credited ones
    Move move;
};

// Default settings, an empty table of the default size and the position set
// up: what every search of the position starts from. No thinking lines. The
// table is written over once here, so that the search that follows finds its
// pages in memory instead of paying for their first touch.
inline void PrepareBenchSearch(const BenchPosition& position) {
    settings = Settings{};
    if (!transpositionTable.Allocate(TableSettings{})) throw std::runtime_error("no memory for the table");
    transpositionTable.Clear();
    std::string error;
    if (!SetupFromFen(position.fen, error)) throw std::runtime_error("bad bench FEN " + position.fen + ": " + error);
}

// The search itself, after PrepareBenchSearch. Its own lines still go to
// standard output, which the caller may redirect.
inline BenchResult RunBenchSearch(const BenchPosition& position) {
    Move move{NoSquare, NoSquare, Empty, Empty, 0};
    int16_t score = 0;
    SearchConfig config;
    config.depth = position.depth;
    config.post = false;
    engineSide = sideToMove;
    SearchBestMove(config, move, score);
    return BenchResult{searchState.counts.nodes, move};
}

inline BenchResult SearchBenchPosition(const BenchPosition& position) {
    PrepareBenchSearch(position);
    return RunBenchSearch(position);
}
