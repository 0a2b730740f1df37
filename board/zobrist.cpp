#include "board/zobrist.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "board/position.h"

HashKey pawnHashTable[2][SquareCount];
HashKey knightHashTable[2][SquareCount];
HashKey bishopHashTable[2][SquareCount];
HashKey rookHashTable[2][SquareCount];
HashKey queenHashTable[2][SquareCount];
HashKey kingHashTable[2][SquareCount];
HashKey enPassantHashTable[9];
HashKey movedHash;
HashKey castlingHashTable[2][2];

RandomState randomState;

// The piece tables in kind order, the order of the file and of every scan.
constexpr PieceHashTable* const pieceHashTables[PieceKinds] = {&pawnHashTable, &knightHashTable, &bishopHashTable,
                                                               &rookHashTable, &queenHashTable,  &kingHashTable};
constexpr std::array<const HashKey*, PieceCodes> hashTableOfCode = HalvesByCode<HashKey>(pieceHashTables);

namespace {

const char* const pieceHashNames[PieceKinds] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
const char* const colourNames[2] = {"Black", "White"};

// Returned for a code without a kind bit, so that the caller's XOR changes nothing.
const HashKey noKeys[SquareCount] = {};

// Lowest word first, as in RandomState: together the three words are 0x5DEECE66D.
constexpr uint16_t multiplier[3] = {0xE66D, 0xDEEC, 0x0005};
constexpr uint16_t addend = 0x000B;
constexpr uint16_t seedLowWord = 0x330E;
constexpr double keyWordScale = 4294967295.0;

void DrawKey(HashKey& key) {
    // Two draws per key, low word first; swapping them would change the keys that a given seed
    // produces.
    key.low = NextKeyWord();
    key.high = NextKeyWord();
}

// The sixteen blocks of random.tab, White before Black in every pair although
// Black is index 0 in memory. Stops at the first block that does not transfer
// whole: at the end of a short file nothing more can be read.
template <typename Transfer>
bool ForEachFileBlock(Transfer transfer) {
    // Whole halves are transferred, squares off the board included: 12 halves of 153 keys, 9
    // en-passant keys, 1 movedHash and 4 castling keys make 1850 keys of 8 bytes, the 14800 of
    // randomTabBytes.
    for (auto table : pieceHashTables) {
        if (!transfer((*table)[White], SquareCount) || !transfer((*table)[Black], SquareCount)) return false;
    }
    return transfer(enPassantHashTable, 9) && transfer(&movedHash, 1) && transfer(castlingHashTable[White], 2) &&
           transfer(castlingHashTable[Black], 2);
}

void ReportIfNotUnique(const HashKey& key, const char* what) {
    if (!IsUniqueKey(key)) printf("ERROR: %s not unique\n", what);
}

}  // namespace

void ClearHashTables() {
    for (auto table : pieceHashTables) memset(*table, 0, sizeof(PieceHashTable));
    memset(enPassantHashTable, 0, sizeof enPassantHashTable);
    movedHash = HashKey{};
    memset(castlingHashTable, 0, sizeof castlingHashTable);
}

void SeedRandom(uint32_t seed) {
    // The lowest word is fixed and the seed fills the upper 32 bits, so equal seeds give equal
    // sequences. Seed 1 gives the words 0x330E, 1, 0.
    randomState.x[0] = seedLowWord;
    randomState.x[1] = static_cast<uint16_t>(seed & 0xFFFF);
    randomState.x[2] = static_cast<uint16_t>(seed >> 16);
}

// x = (a * x + c) mod 2^48, carried word by word from the old words.
double NextRandom() {
    // Copies are needed because x[0] and x[1] are overwritten while their old values still enter
    // the higher words; 64 bits leave room for the sums of products.
    const uint64_t x0 = randomState.x[0], x1 = randomState.x[1], x2 = randomState.x[2];
    // With x0 = 13070, t is 770986241: the low word keeps 20737 and 11764 carries into the next
    // one.
    uint64_t t = multiplier[0] * x0 + addend;
    randomState.x[0] = static_cast<uint16_t>(t);
    t = multiplier[0] * x1 + multiplier[1] * x0 + (t >> 16);
    randomState.x[1] = static_cast<uint16_t>(t);
    // Products that would land above the third word are left out and the cast drops the rest,
    // which is the reduction modulo 2^48.
    randomState.x[2] = static_cast<uint16_t>(multiplier[0] * x2 + multiplier[1] * x1 + multiplier[2] * x0 + (t >> 16));
    // This is x / 2^48, at least 0 and below 1; 48 bits fit a double exactly.
    return randomState.x[0] / 281474976710656.0 + randomState.x[1] / 4294967296.0 + randomState.x[2] / 65536.0;
}

uint32_t NextKeyWord() {
    uint32_t word;
    do {
        // The factor is below 1, so the product stays under 2^32 - 1 and fits the word. A zero is
        // drawn again, so no half of a generated key is 0 and it cannot be mistaken for an
        // unfilled entry.
        word = static_cast<uint32_t>(NextRandom() * keyWordScale);
    } while (word == 0);
    return word;
}

void GenerateHashTables(uint32_t seed) {
    // Entries that are not drawn below, the squares off the board and en-passant index 0, stay
    // zero.
    ClearHashTables();
    SeedRandom(seed);
    // The order decides which key each seed yields: a1 to a8, then the a-file's en-passant key,
    // then b1 and so on, with White before Black for each kind.
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            Square square = MakeSquare(file, rank);
            for (auto table : pieceHashTables) {
                DrawKey((*table)[White][square]);
                DrawKey((*table)[Black][square]);
            }
        }
        DrawKey(enPassantHashTable[file]);
    }
    DrawKey(movedHash);
    DrawKey(castlingHashTable[White][0]);
    DrawKey(castlingHashTable[White][1]);
    DrawKey(castlingHashTable[Black][0]);
    DrawKey(castlingHashTable[Black][1]);
}

bool WriteRandomTab(const char* path) {
    FILE* file = fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = ForEachFileBlock([&](const HashKey* keys, int count) {
        return fwrite(keys, sizeof(HashKey), count, file) == static_cast<size_t>(count);
    });
    // fclose stands first so that the file is closed even after a failed write. Its own result
    // counts too, because buffered data may be written only then.
    return fclose(file) == 0 && ok;
}

// A short file leaves the keys beyond its end as they were; CheckHashTables
// reports the zero keys that result.
void InitHashTables() {
    FILE* file = fopen(randomTabName, "rb");
    if (file != nullptr) {
        printf("\nReading random values from '%s'\n", randomTabName);
        ForEachFileBlock([&](HashKey* keys, int count) {
            return fread(keys, sizeof(HashKey), count, file) == static_cast<size_t>(count);
        });
        fclose(file);
        return;
    }
    GenerateHashTables(static_cast<uint32_t>(time(nullptr)));
    // Keys from the clock that are not kept differ at the next start, and so
    // do the node counts; the engine still plays.
    if (!WriteRandomTab(randomTabName))
        fprintf(stderr, "Warning: cannot write '%s' in the current folder: its keys, drawn from the clock, will "
                        "differ at the next start, and so will node counts\n", randomTabName);
}

// Counts matches among the 781 keys in use; the key itself is one of them.
bool IsUniqueKey(const HashKey& key) {
    // A zero key counts as missing, even if it occurs just once.
    if (key.low == 0 && key.high == 0) return false;
    int matches = 0;
    auto count = [&](const HashKey& other) { matches += SameKey(key, other) ? 1 : 0; };
    for (auto table : pieceHashTables)
        for (int colour = 0; colour < 2; ++colour)
            for (int file = 1; file <= 8; ++file)
                for (int rank = 1; rank <= 8; ++rank) count((*table)[colour][MakeSquare(file, rank)]);
    for (int file = 1; file <= 8; ++file) count(enPassantHashTable[file]);
    count(movedHash);
    for (int colour = 0; colour < 2; ++colour)
        for (int side = 0; side < 2; ++side) count(castlingHashTable[colour][side]);
    // A duplicate gives 2 or more, and a key that is not in the tables gives 0; both fail.
    return matches == 1;
}

void CheckHashTables() {
    char what[64];
    for (int file = 1; file <= 8; ++file) {
        for (int rank = 1; rank <= 8; ++rank) {
            Square square = MakeSquare(file, rank);
            for (int kind = 0; kind < PieceKinds; ++kind) {
                for (int colour : {White, Black}) {
                    snprintf(what, sizeof what, "%sHashTable[ %s ][ %c%d ]", pieceHashNames[kind],
                             colourNames[colour], 'a' + file - 1, rank);
                    // Each call scans all the keys in use, so the whole check makes about 781 *
                    // 781, or 610,000, comparisons.
                    ReportIfNotUnique((*pieceHashTables[kind])[colour][square], what);
                }
            }
        }
        snprintf(what, sizeof what, "enPassantHashTable[ %c ]", 'A' + file - 1);
        ReportIfNotUnique(enPassantHashTable[file], what);
    }
    ReportIfNotUnique(movedHash, "movedHash");
    for (int side = 0; side < 2; ++side) {
        for (int colour : {White, Black}) {
            snprintf(what, sizeof what, "castlingHashTable[ %s ][ %d ]", colourNames[colour], side);
            ReportIfNotUnique(castlingHashTable[colour][side], what);
        }
    }
}

// Reports the code and carries on: the caller gets a full half of zero keys, which it can index by
// square as usual.
const HashKey* WrongPieceHashTable(PieceCode code) {
    printf("ERROR: wrong piece %d in GetHashTable\n", code);
    return noKeys;
}
