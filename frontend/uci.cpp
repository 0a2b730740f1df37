#include "frontend/uci.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/settings.h"
#include "base/types.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "frontend/clock.h"
#include "frontend/coordinates.h"
#include "frontend/engineoptions.h"
#include "frontend/flags.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/output.h"
#include "frontend/setupcommands.h"
#include "frontend/standard.h"
#include "frontend/typedmove.h"
#include "search/driver.h"
#include "table/ttable.h"

namespace {

constexpr uint64_t BytesPerMegabyte = uint64_t{1} << 20;
// The largest table, 2^MaxTtBits entries, in MB.
constexpr uint64_t MostHashMegabytes = (uint64_t{1} << MaxTtBits) * sizeof(TtEntry) / BytesPerMegabyte;
// The clock's own ranges (frontend/clock.h): a GUI's larger values are taken
// as these.
constexpr int64_t MostMovesToGo = 1000;
constexpr int64_t MostIncrementMilliseconds = 1000 * 1000;

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

std::string Joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < words.size(); ++i) text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// Option names and values are read in any case, as the protocol asks.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
           });
}

// A whole decimal number, sign allowed; false for anything else.
bool ReadWholeNumber(const std::string& text, int64_t& value) {
    char* end = nullptr;
    errno = 0;
    const long long number = strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE) return false;
    value = number;
    return true;
}

// ---------------------------------------------------------------------------
// Options: the table's settings, as the GUI's engine dialog shows them.

// The search under way. An infinite or pondering search reports its move
// only once the GUI has released it (stop, or ponderhit after pondering).
// A search that pondered has the clock of its go command from ponderhit on.
struct Search {
    MoveBudget budget;
    std::optional<double> ponderhitAt;
    bool infinite = false;
    bool pondering = false;
    bool released = false;
    // The first two moves of the last line reported: the second is the
    // expected answer, the move to ponder on.
    std::string lineFirst, lineSecond;
};

// The session with the GUI, which this file's command handlers alone write.
struct UciSession {
    // What the GUI asked for. The table in force changes only to a whole set
    // of settings it can take, when the GUI next waits for the engine
    // (isready, ucinewgame, go); until then a setting may still be refused.
    TableSettings wantedTable;
    bool tableWanted = false;
    // False after a position the engine could not set up: it then has no
    // move to offer until the next good one.
    bool positionKnown = true;
    Search search;
    // A command read while waiting for a release, carried out after the move.
    std::optional<std::string> heldLine;
};
UciSession session;

const char* BoolText(bool value) { return value ? "true" : "false"; }

bool ReadCheck(const std::string& value, bool& on) {
    if (SameText(value, "true")) {
        on = true;
    } else if (SameText(value, "false")) {
        on = false;
    } else {
        return false;
    }
    return true;
}

bool ReadSpin(const std::string& value, int64_t least, int64_t most, int64_t& number) {
    return ReadWholeNumber(value, number) && number >= least && number <= most;
}

// The MB a table takes, rounded up: the Hash shown as the default.
uint64_t TableMegabytes(const TableSettings& table) {
    const uint64_t bytes = (uint64_t{1} << TtAllocatedBits(table.sizeBits)) * TableEntryBytes(table);
    return std::max<uint64_t>(1, (bytes + BytesPerMegabyte - 1) / BytesPerMegabyte);
}

// One option: its name, its declaration after "type" from the settings in
// force, and the reading of a value (false when refused).
struct UciOption {
    const char* name;
    std::string (*declaration)();
    bool (*apply)(const std::string& value);
};

std::string SchemeVars() {
    std::string vars;
    for (const SchemeInfo& scheme : schemeNames) vars += std::string(" var ") + scheme.option;
    return vars;
}

const UciOption uciOptions[] = {
    {"Hash", [] { return "spin default " + std::to_string(TableMegabytes(session.wantedTable)) + " min 1 max " +
                         std::to_string(MostHashMegabytes); },
     [](const std::string& value) {
         int64_t megabytes = 0;
         if (!ReadSpin(value, 1, static_cast<int64_t>(MostHashMegabytes), megabytes)) return false;
         if (TableSizeGiven()) {
             printf("-ttBits on the command line keeps the table at 2^%d entries\n",
                    TtAllocatedBits(session.wantedTable.sizeBits));
             return true;
         }
         session.wantedTable.sizeBits = TableBitsForMegabytes(static_cast<uint64_t>(megabytes), session.wantedTable);
         return true;
     }},
    // The GUI's permission to ponder; "go ponder" itself starts it.
    {"Ponder", [] { return std::string("check default false"); },
     [](const std::string& value) {
         bool on = false;
         return ReadCheck(value, on);
     }},
    {"Table Levels", [] { return std::string("combo default ") + (session.wantedTable.twoLevels ? "2" : "1") + " var 1 var 2"; },
     [](const std::string& value) {
         if (value != "1" && value != "2") return false;
         session.wantedTable.twoLevels = value == "2";
         return true;
     }},
    {"Table Bucket",
     [] { return "combo default " + std::to_string(session.wantedTable.bucket) + " var 1 var 2 var 4 var 8"; },
     [](const std::string& value) {
         for (int size = 1; size <= MaxBucket; size *= 2) {
             if (value == std::to_string(size)) {
                 session.wantedTable.bucket = size;
                 return true;
             }
         }
         return false;
     }},
    {"Table Scheme", [] { return std::string("combo default ") + schemeNames[session.wantedTable.scheme].option + SchemeVars(); },
     [](const std::string& value) {
         for (int scheme = 0; scheme < SchemeCount; ++scheme) {
             if (SameText(value, schemeNames[scheme].option)) {
                 session.wantedTable.scheme = static_cast<uint8_t>(scheme);
                 return true;
             }
         }
         return false;
     }},
    {"Table Keep Ply",
     [] {
         return "spin default " + std::to_string(session.wantedTable.keepPly) + " min 0 max " +
                std::to_string(UINT16_MAX);
     },
     [](const std::string& value) {
         int64_t plies = 0;
         if (!ReadSpin(value, 0, UINT16_MAX, plies)) return false;
         session.wantedTable.keepPly = static_cast<uint16_t>(plies);
         return true;
     }},
    // These two change the search, not the table: in force at once.
    {"Use Table Values", [] { return std::string("check default ") + BoolText(settings.ttValue); },
     [](const std::string& value) {
         bool on = false;
         if (!ReadCheck(value, on)) return false;
         settings.ttValue = on ? 1 : 0;
         return true;
     }},
    {"Use Table Moves", [] { return std::string("check default ") + BoolText(settings.ttMove); },
     [](const std::string& value) {
         bool on = false;
         if (!ReadCheck(value, on)) return false;
         settings.ttMove = on ? 1 : 0;
         return true;
     }},
};

// Options that shape the table: applied later, as a whole.
bool ShapesTable(const UciOption& option) {
    const std::string name = option.name;
    return name == "Hash" || name.rfind("Table ", 0) == 0;
}

void PrintOptions() {
    for (const UciOption& option : uciOptions)
        ProtocolLine("option name %s type %s\n", option.name, option.declaration().c_str());
}

// "setoption name NAME [value VALUE]": the name may have blanks.
void SetOption(const std::vector<std::string>& words) {
    if (words.size() < 2 || words[1] != "name") {
        printf("ERROR: 'name' expected after 'setoption'\n");
        return;
    }
    const auto valueWord = std::find(words.begin() + 2, words.end(), "value");
    const size_t valueAt = static_cast<size_t>(valueWord - words.begin());
    const std::string name = Joined(words, 2, valueAt);
    const std::string value = Joined(words, valueAt + 1, words.size());
    for (const UciOption& option : uciOptions) {
        if (!SameText(name, option.name)) continue;
        if (!option.apply(value)) {
            printf("ERROR: option '%s' takes no value '%s' (%s)\n", option.name, value.c_str(),
                   option.declaration().c_str());
        } else if (ShapesTable(option)) {
            session.tableWanted = true;
            if (!settings.transpo)
                printf("The transposition table is off (-transpos 0): '%s' changes nothing\n", option.name);
        }
        return;
    }
    printf("ERROR: no option '%s'\n", name.c_str());
}

// The schemes that work with a table of one kind, "a, b or c".
std::string SchemesFor(bool SchemeInfo::*works) {
    std::vector<const char*> names;
    for (const SchemeInfo& scheme : schemeNames)
        if (scheme.*works) names.push_back(scheme.option);
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
    return list;
}

// GUIs send every option at the start, most of them as they are: the table
// is made anew only when it changes.
bool SameTable(const TableSettings& a, const TableSettings& b) {
    return TtAllocatedBits(a.sizeBits) == TtAllocatedBits(b.sizeBits) && a.twoLevels == b.twoLevels &&
           a.bucket == b.bucket && a.scheme == b.scheme && a.keepPly == b.keepPly && a.ageWeight == b.ageWeight &&
           a.verificationBits == b.verificationBits && a.timeStamps == b.timeStamps &&
           a.exactDisplacesBound == b.exactDisplacesBound;
}

// The table becomes the one asked for when it can be organised so; otherwise
// it stays as it is and the line says why. A table the memory cannot hold
// gives way to the one before.
void ApplyWantedTable() {
    if (!session.tableWanted || !settings.transpo) return;
    session.tableWanted = false;
    TableSettings asked = session.wantedTable;
    // A bucket table has no levels; each scheme names the tables it works with.
    if (asked.bucket > 1) asked.twoLevels = false;
    switch (FitOf(asked)) {
        case TableFit::BucketNeedsScheme:
            printf("ERROR: a Table Bucket of %d needs the Table Scheme %s; the table stays as it was\n", asked.bucket,
                   SchemesFor(&SchemeInfo::bucket).c_str());
            return;
        case TableFit::SchemeNeedsBucket:
            printf("ERROR: the Table Scheme %s needs a Table Bucket of 2, 4 or 8; the table stays as it was\n",
                   schemeNames[asked.scheme].option);
            return;
        case TableFit::TooLarge:
            printf("ERROR: a table of 2^%d entries is too large (at most 2^%d); the table stays as it was\n",
                   TtAllocatedBits(asked.sizeBits), MaxTtBits);
            return;
        case TableFit::TooSmall:
            printf("ERROR: a table of 2^%d entries is too small for these levels and buckets (an index of at least %d "
                   "bits); the table stays as it was\n",
                   TtAllocatedBits(asked.sizeBits), MinTtBits);
            return;
        case TableFit::Fits: break;
    }
    if (SameTable(asked, transpositionTable.Settings()) || !RemakeTable(asked)) return;
    printf("Transposition table now: %lu entries * %d --> %lu bytes, %d level%s, bucket %d, scheme %s, keep ply %d\n",
           static_cast<unsigned long>(transpositionTable.EntryCount()), static_cast<int>(sizeof(TtEntry)),
           static_cast<unsigned long>(transpositionTable.EntryCount() * sizeof(TtEntry)),
           asked.twoLevels ? 2 : 1, asked.twoLevels ? "s" : "", asked.bucket,
           SchemeName(asked.scheme), asked.keepPly);
}

// ---------------------------------------------------------------------------
// Positions.

// "position startpos|fen FEN [moves MOVE...]". A refused FEN or move is
// said, and leaves no position to search.
void SetPosition(const std::vector<std::string>& words) {
    session.positionKnown = false;
    const auto movesWord = std::find(words.begin(), words.end(), "moves");
    const size_t movesAt = static_cast<size_t>(movesWord - words.begin());
    if (words.size() >= 2 && words[1] == "startpos" && movesAt == 2) {
        ClearPosition();
        SetupInitialPosition();
    } else if (words.size() >= 2 && words[1] == "fen") {
        if (!SetBoardFromFen(Joined(words, 2, movesAt))) return;
    } else {
        printf("ERROR: 'startpos' or 'fen' and a position expected after 'position'\n");
        return;
    }
    for (size_t i = movesAt + 1; i < words.size(); ++i) {
        Move move{};
        if (!FindCoordinateMove(words[i].c_str(), move)) {
            printf("ERROR: illegal move in 'position': %s\n", words[i].c_str());
            return;
        }
        if (!RoomForGameMove()) return;
        MakeMove(move);
    }
    session.positionKnown = true;
}

// ---------------------------------------------------------------------------
// Searches.

// The numbers are milliseconds, except the moves to go, the depth and nodes.
struct GoCommand {
    std::optional<int64_t> time[2];  // by colour
    std::optional<int64_t> increment[2];
    std::optional<int64_t> movesToGo, moveTime, depth, nodes;
    bool infinite = false;
    bool ponder = false;
};

// The words of "go"; a word it does not know, or a number missing, is said
// and passed over.
GoCommand ReadGo(const std::vector<std::string>& words) {
    GoCommand go;
    struct Number {
        const char* word;
        std::optional<int64_t>* value;
    };
    const Number numbers[] = {
        {"wtime", &go.time[White]},     {"btime", &go.time[Black]},     {"winc", &go.increment[White]},
        {"binc", &go.increment[Black]}, {"movestogo", &go.movesToGo},   {"movetime", &go.moveTime},
        {"depth", &go.depth},           {"nodes", &go.nodes},
    };
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "infinite") {
            go.infinite = true;
            continue;
        }
        if (word == "ponder") {
            go.ponder = true;
            continue;
        }
        if (word == "searchmoves") {  // the moves to search follow
            printf("'searchmoves' is not supported: every move is searched\n");
            Move move{};
            while (i + 1 < words.size() && FindCoordinateMove(words[i + 1].c_str(), move)) ++i;
            continue;
        }
        const auto number = std::find_if(std::begin(numbers), std::end(numbers),
                                         [&word](const Number& n) { return word == n.word; });
        if (number == std::end(numbers)) {
            printf("ERROR: 'go' takes no '%s'\n", word.c_str());
            continue;
        }
        int64_t value = 0;
        if (i + 1 < words.size() && ReadWholeNumber(words[i + 1], value)) {
            *number->value = value;
            ++i;
        } else {
            printf("ERROR: a number expected after '%s'\n", word.c_str());
        }
    }
    return go;
}

// The clock of the side to move as the standard mode's clock reads it. A
// time a GUI sends below zero (its flag has fallen) is no time at all; a
// search limited only by depth or nodes has no clock.
MoveBudget BudgetOf(const GoCommand& go) {
    const int own = sideToMove;
    TimeControl control;
    if (go.moveTime) control.secondsPerMove = static_cast<double>(std::max<int64_t>(*go.moveTime, 1)) / 1000;
    if (go.time[own]) {
        const auto centiseconds = [](int64_t milliseconds) {
            return static_cast<int32_t>(std::clamp<int64_t>(milliseconds / 10, 0, INT32_MAX));
        };
        control.ownCentiseconds = centiseconds(*go.time[own]);
        control.otherCentiseconds = centiseconds(go.time[1 - own].value_or(0));
        control.incrementSeconds =
            static_cast<double>(std::clamp<int64_t>(go.increment[own].value_or(0), 0, MostIncrementMilliseconds)) / 1000;
        control.movesPerControl = static_cast<int>(std::clamp<int64_t>(go.movesToGo.value_or(0), 0, MostMovesToGo));
    }
    if (!control.known() && (go.depth || go.nodes)) return MoveBudget{};
    return BudgetForMove(control, 0);
}


// The commands of the protocol; the first of them in a line is its command
// (words before it are passed over, as the protocol asks).
const char* const commandWords[] = {"uci",  "debug", "isready", "setoption", "register", "ucinewgame",
                                    "position", "go", "stop", "ponderhit", "quit"};

size_t CommandAt(const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i)
        for (const char* command : commandWords)
            if (words[i] == command) return i;
    return words.size();
}

[[noreturn]] void Quit() {
    printf("\nvelmora terminating!\n");
    EndProgram();
}

// A line read during a search that is carried out only after the move: a
// command of the protocol other than those that act during a search.
bool ForAfterSearch(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    const size_t at = CommandAt(words);
    if (at == words.size()) return false;
    const std::string& word = words[at];
    return word != "isready" && word != "ponderhit" && word != "stop" && word != "quit" && word != "debug";
}

enum class Reaction { None, Stop };

// A line that acts during a search: isready is answered and ponderhit
// starts the clock at once, stop ends the search, quit the program; the
// rest is passed over.
Reaction ReadDuringSearch(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    const size_t at = CommandAt(words);
    if (at == words.size()) {
        if (!words.empty()) printf("Error (unknown command): %s\n", words[0].c_str());
        return Reaction::None;
    }
    const std::string& word = words[at];
    if (word == "quit") Quit();
    if (word == "stop") return Reaction::Stop;
    if (word == "isready") ProtocolLine("readyok\n");
    if (word == "ponderhit" && session.search.pondering) {
        session.search.pondering = false;
        if (!session.search.infinite) session.search.ponderhitAt = WallSeconds();
    }
    return Reaction::None;
}

// An infinite or pondering search has no end of its own: it ends when the
// GUI releases it.
bool Endless() { return session.search.infinite || session.search.pondering; }
bool MustWaitForRelease() { return Endless() && !session.search.released; }

// The waiting lines are read in order up to the first one for after the
// search: what follows it was sent for later (a script sent at once). That
// line ends an endless search, which a GUI that sends a new position without
// stop wants ended; a search with an end of its own runs on to it.
//
// After ponderhit the search ends once the soft share of the move has gone
// by: the time spent pondering was the opponent's, and an iteration begun
// before ponderhit may not end in time.
bool PollSearch() {
    if (session.search.ponderhitAt) {
        const double since = WallSeconds() - *session.search.ponderhitAt;
        const double limit = session.search.budget.soft > 0 ? session.search.budget.soft : session.search.budget.hard;
        if (limit > 0 && since >= limit) return true;
    }
    if (!InputWaiting()) return false;
    std::string line;
    while (WaitingLine(0, line)) {
        if (ForAfterSearch(line)) {
            session.search.released = Endless();  // the loop reads the line after the move
            return session.search.released;
        }
        TakeWaitingLine(0);
        if (ReadDuringSearch(line) == Reaction::Stop) {
            session.search.released = true;
            return true;
        }
    }
    // The end of input: no command can come any more to end the search.
    if (InputEndsAfter(0)) {
        session.search.released = true;
        return true;
    }
    return false;
}

// An endless search that ended by itself (its depth, a mate found) before a
// release: the lines that release it are read here, and a command for later
// is held.
void WaitForRelease() {
    std::string line;
    while (MustWaitForRelease()) {
        if (!NextInputLine(line)) return;
        if (ForAfterSearch(line)) {
            session.heldLine = line;
            return;
        }
        if (ReadDuringSearch(line) == Reaction::Stop) return;
    }
}

void ReportThinking(int depth, int16_t value, double seconds, uint32_t nodes, const PathMove* line) {
    std::string moves;
    session.search.lineFirst.clear();
    session.search.lineSecond.clear();
    int count = 0;
    for (const PathMove* node = line; node != nullptr; node = node->next, ++count) {
        const std::string text = CoordinateText(node->move);
        if (count == 0) session.search.lineFirst = text;
        if (count == 1) session.search.lineSecond = text;
        moves += (moves.empty() ? "" : " ") + text;
    }
    std::string score;
    if (value >= MateBound) {
        score = "mate " + std::to_string((MateValue + 1 - value) / 2);
    } else if (value <= -MateBound) {
        score = "mate -" + std::to_string((value + MateValue) / 2);
    } else {
        score = "cp " + std::to_string(value * 100 / static_cast<int>(materialTable[MakePiece(White, Pawn)]));
    }
    const unsigned long nps = seconds > 0 ? static_cast<unsigned long>(nodes / seconds) : 0;
    ProtocolLine("info depth %d score %s time %ld nodes %lu nps %lu pv %s\n", depth, score.c_str(),
                 static_cast<long>(seconds * 1000), static_cast<unsigned long>(nodes), nps, moves.c_str());
}

// The position has no legal move: the score of mate or stalemate, and the
// null move.
bool ReportNoMove() {
    Move buffer[MoveBufferSize];
    if (GenerateMovesInto(buffer) != 0) return false;
    const bool mated = IsAttacked(kingSquare[sideToMove], 1 - sideToMove, occupied);
    ProtocolLine("info depth 0 score %s\n", mated ? "mate 0" : "cp 0");
    return true;
}

void Go(const std::vector<std::string>& words) {
    ApplyWantedTable();
    const GoCommand go = ReadGo(words);
    session.search = Search{};
    session.search.infinite = go.infinite;
    session.search.pondering = go.ponder;
    session.search.budget = BudgetOf(go);
    Move move{};
    move.from = NoSquare;
    if (!session.positionKnown) {
        printf("No position to search: the last one was refused\n");
    } else if (!ReportNoMove()) {
        // Depth 0 would search the captures only and offer no move.
        SearchConfig config =
            EngineSearch(go.depth ? static_cast<int>(std::clamp<int64_t>(*go.depth, 1, MaxDepth)) : MaxDepth);
        // A search with an end of its own keeps the standard mode's clock.
        if (!Endless()) config = TimedSearch(config, session.search.budget);
        if (go.nodes) config.nodeLimit = static_cast<uint32_t>(std::clamp<int64_t>(*go.nodes, 0, UINT32_MAX - 1));
        config.post = true;
        config.progress = false;
        config.thinking = ReportThinking;
        config.poll = PollSearch;
        int16_t score = 0;
        SearchBestMove(config, move, score);
    }
    WaitForRelease();
    if (move.from == NoSquare) {
        ProtocolLine("bestmove 0000\n");
    } else if (session.search.lineFirst == CoordinateText(move) && !session.search.lineSecond.empty()) {
        ProtocolLine("bestmove %s ponder %s\n", session.search.lineFirst.c_str(), session.search.lineSecond.c_str());
    } else {
        ProtocolLine("bestmove %s\n", CoordinateText(move).c_str());
    }
}

void NewGame() {
    ApplyWantedTable();
    if (settings.transpo) transpositionTable.Clear();
    ClearPosition();
    SetupInitialPosition();
    session.positionKnown = true;
}

// One command line outside a search.
void Carry(const std::string& line) {
    std::vector<std::string> words = Words(line);
    const size_t at = CommandAt(words);
    if (at == words.size()) {
        if (!words.empty()) printf("Error (unknown command): %s\n", words[0].c_str());
        return;
    }
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at));
    const std::string& word = words[0];
    if (word == "uci") {
        ProtocolLine("id name Velmora %s\n", versionString);
        ProtocolLine("id author T.Vorlund\n");
        PrintOptions();
        ProtocolLine("uciok\n");
    } else if (word == "isready") {
        ApplyWantedTable();
        ProtocolLine("readyok\n");
    } else if (word == "setoption") {
        SetOption(words);
    } else if (word == "ucinewgame") {
        NewGame();
    } else if (word == "position") {
        SetPosition(words);
    } else if (word == "go") {
        Go(words);
    } else if (word == "quit") {
        Quit();
    }
    // debug and register change nothing; stop and ponderhit without a
    // search are passed over, as the protocol asks.
}

}  // namespace

void UciLoop() {
    // A client may close its end right after quit (Scid does): what the
    // engine still writes is then lost, and must not end it by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    session.wantedTable = settings.transpo ? transpositionTable.Settings() : ChosenTableSettings();
    StartInputReader();
    std::string line;
    for (;;) {
        if (session.heldLine) {
            line = *session.heldLine;
            session.heldLine.reset();
        } else if (!NextInputLine(line)) {
            return;
        }
        Carry(line);
    }
}
