#include "table/ttable.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/searchstate.h"
#include "base/settings.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/rays.h"

TtEntry* ttTable = nullptr;
static uint64_t ttEntries = 0;  // entries allocated, both levels together
// Non-empty entries, kept by every write so that the statistics need no scan
// of the whole table.
static uint32_t ttFilled = 0;
// Set by TtAllocate: the second level is the upper half of the table, and the
// index has one bit fewer than the allocation.
static bool ttTwoLevels = false;
static uint32_t ttIndexBits = 0;

Square indexToSquare[64];
uint8_t squareToIndex[SquareCount];
uint8_t indexToFlags[8];
uint8_t flagsToIndex[64];
uint8_t indexToPromotion[4];
uint8_t promotionToIndex[128];

// Field positions inside the words of an entry.
constexpr int DepthShift = 2;
constexpr uint32_t FlagMask = 3;
constexpr uint32_t DepthMask = 31;
constexpr int MaxStoredDepth = 31;
constexpr uint32_t ValueMask = 32767;
constexpr int FlagsShift = 15;
constexpr int PromotionShift = 18;
constexpr int ToShift = 20;
constexpr int FromShift = 26;
constexpr uint32_t SquareCodeMask = 63;
constexpr uint32_t FlagsCodeMask = 7;
constexpr uint32_t PromotionCodeMask = 3;
constexpr uint32_t StampMask = 255;

// Square codes run file by file (a1 = 0, a2 = 1, ... h8 = 63); a promotion
// code with several kind bits takes the lowest kind, knight first.
void InitMovePacking() {
    for (int i = 0; i < 64; i++) {
        indexToSquare[i] = MakeSquare(i / 8 + 1, i % 8 + 1);
    }
    for (int sq = 0; sq < SquareCount; sq++) squareToIndex[sq] = 0;
    for (int i = 0; i < 64; i++) squareToIndex[indexToSquare[i]] = static_cast<uint8_t>(i);

    constexpr uint8_t flagValues[8] = {0,
                                       DoubleStep,
                                       CastleShort,
                                       CastleLong,
                                       EnPassant | Capture,
                                       Capture,
                                       Promotion,
                                       Promotion | Capture};
    for (int i = 0; i < 64; i++) flagsToIndex[i] = 0;
    for (int i = 0; i < 8; i++) {
        indexToFlags[i] = flagValues[i];
        flagsToIndex[flagValues[i]] = static_cast<uint8_t>(i);
    }

    constexpr uint8_t promotionKinds[4] = {Knight, Bishop, Rook, Queen};
    for (int i = 0; i < 4; i++) indexToPromotion[i] = promotionKinds[i];
    for (int code = 0; code < 128; code++) {
        uint8_t index = 0;
        for (int i = 3; i >= 0; i--) {
            if (code & promotionKinds[i]) index = static_cast<uint8_t>(i);
        }
        promotionToIndex[code] = index;
    }
}

uint64_t TtEntryCount() { return ttEntries; }

// The byte count is formed in 64 bits so that large settings cannot wrap into
// a small table; a size the address space cannot hold counts as out of memory.
// A second call (tests, a new setting) replaces the old table.
void TtAllocate(uint32_t sizeBits, bool twoLevels) {
    const int allocatedBits = TtAllocatedBits(sizeBits);
    assert(allocatedBits <= MaxTtBits && allocatedBits - static_cast<int>(twoLevels) >= MinTtBits);
    free(ttTable);
    ttTable = nullptr;
    ttEntries = 0;
    ttFilled = 0;
    ttTwoLevels = twoLevels;
    ttIndexBits = static_cast<uint32_t>(allocatedBits) - (twoLevels ? 1 : 0);
    uint64_t entries = uint64_t{1} << allocatedBits;
    uint64_t bytes = entries * sizeof(TtEntry);
    if (bytes > SIZE_MAX) OutOfMemory();
    // calloc leaves every check word 0, that is every entry empty, without
    // touching the pages before they are used.
    ttTable = static_cast<TtEntry*>(calloc(static_cast<size_t>(entries), sizeof(TtEntry)));
    if (ttTable == nullptr) OutOfMemory();
    ttEntries = entries;
}

void TtClear() {
    if (ttTable != nullptr) memset(ttTable, 0, static_cast<size_t>(ttEntries) * sizeof(TtEntry));
    ttFilled = 0;
}

uint32_t TtIndexBits() { return ttIndexBits; }

static inline uint32_t IndexMask(uint32_t bits) { return static_cast<uint32_t>((uint64_t{1} << bits) - 1); }

// The slot holds the position: not empty, same high word, and the same key
// bits above the index (the bits below B in the check word are flag, depth
// and zeros).
static inline bool HoldsPosition(const TtEntry& entry, const HashKey& key, uint32_t bits) {
    return (entry.check & FlagMask) != NoEntry && entry.key == key.high && (entry.check >> bits) == (key.low >> bits);
}

static inline bool IsFilled(const TtEntry& entry) { return (entry.check & FlagMask) != NoEntry; }

static inline int StoredDepth(const TtEntry& entry) { return static_cast<int>((entry.check >> DepthShift) & DepthMask); }

// Every write of a slot goes through here to keep the fill count exact.
static inline void PutEntry(TtEntry& slot, const TtEntry& entry) {
    ttFilled += static_cast<uint32_t>(IsFilled(entry)) - static_cast<uint32_t>(IsFilled(slot));
    slot = entry;
}

// Mate values are stored counted from the node that wrote them and read back
// counted from the current root, so that they stay true across searches.
static inline int16_t ValueFromTable(int value) {
    int distance = ply - startPly;
    if (value >= MateBound) value -= distance;
    else if (value <= -MateBound) value += distance;
    return static_cast<int16_t>(value);
}

static inline int ValueToTable(int value) {
    int distance = ply - startPly;
    if (value >= MateBound) return value + distance;
    if (value <= -MateBound) return value - distance;
    return value;
}

uint32_t PackMove(const Move& move) {
    uint32_t code = squareToIndex[move.from];
    code = (code << 6) | squareToIndex[move.to];
    code = (code << 2) | promotionToIndex[move.promotion];
    code = (code << 3) | flagsToIndex[move.flags];
    return code << FlagsShift;
}

// The captured piece and the promotion colour are not stored: both follow
// from the board and the side to move of the position being probed.
Move UnpackMove(uint32_t data) {
    Move move;
    move.from = indexToSquare[data >> FromShift];
    move.to = indexToSquare[(data >> ToShift) & SquareCodeMask];
    move.flags = indexToFlags[(data >> FlagsShift) & FlagsCodeMask];
    PieceCode promotedKind = indexToPromotion[(data >> PromotionShift) & PromotionCodeMask];
    move.promotion = (move.flags & Promotion) ? MakePiece(sideToMove, promotedKind) : Empty;
    if (move.flags & Capture) {
        move.captured = (move.flags & EnPassant) ? MakePiece(1 - sideToMove, Pawn) : board[move.to];
    } else {
        move.captured = Empty;
    }
    return move;
}

// One slot is looked at, and with two levels its partner in the second half
// when the first holds another position; an empty first slot ends the probe.
bool TtProbe(const HashKey& key, TtResult& result) {
    assert(ttTable != nullptr);
    uint32_t bits = TtIndexBits();
    uint64_t index = key.low & IndexMask(bits);
    ttReads++;
    const TtEntry* entry = &ttTable[index];
    if ((entry->check & FlagMask) == NoEntry) return false;
    if (!HoldsPosition(*entry, key, bits)) {
        if (!ttTwoLevels) return false;
        ttReads++;
        entry = &ttTable[index + (uint64_t{1} << bits)];
        if (!HoldsPosition(*entry, key, bits)) return false;
    }
    ttHits++;
    result.depth = static_cast<uint8_t>(StoredDepth(*entry));
    result.flag = static_cast<uint8_t>(entry->check & FlagMask);
    result.value = ValueFromTable(static_cast<int>(entry->data & ValueMask) - Infinity);
    result.count = entry->count;
    result.move = UnpackMove(entry->data);
    return true;
}

// Beside the three board tests, a stored move must be one that MakeMove can
// play and UnmakeMove take back exactly: a capture must find its victim (for
// en passant the pawn behind the target), never a king; a promotion must move
// a pawn; castling needs the king and the right. A move from another position
// with the same key would otherwise corrupt the piece lists. Moves the
// generator made for this position always pass.
bool TtMoveFitsBoard(const Move& move) {
    PieceCode piece = board[move.from];
    int other = 1 - sideToMove;
    PieceCode target = board[move.to];
    bool fits = piece != Empty && ColourOf(piece) == sideToMove;
    if (move.captured != Empty) {
        bool opponentOnTarget = target != Empty && ColourOf(target) == other;
        fits = fits && (opponentOnTarget || (target == Empty && (move.flags & EnPassant)));
        fits = fits && !IsKind(move.captured, King);
        if (move.flags & EnPassant) fits = fits && board[pawnSteps[other][move.to].single] == move.captured;
    } else {
        fits = fits && target == Empty && !(move.flags & Capture);
    }
    if (move.flags & Promotion) fits = fits && IsKind(piece, Pawn);
    if (move.flags & (CastleShort | CastleLong)) {
        uint8_t right = CastlingRight(sideToMove, (move.flags & CastleShort) != 0);
        fits = fits && IsKind(piece, King) && (castlingRights[ply] & right);
    }
    if (!fits) {
        printf("Illegal move %s\n", FormatMoveText(move).text);
        illegalTtMoves++;
    }
    return fits;
}

// The scheme's choice when a new entry meets another position's entry in its
// first-level slot: true when the new one takes the slot. In a one-level table
// the loser is dropped; in a two-level table the new entry that loses goes to
// the second level, and a resident that loses moves there. A new scheme is one
// more case here.
static bool NewEntryTakesFirstSlot(const TtEntry& resident, uint8_t flag, int depth, uint32_t count) {
    // An exact value displaces a bound in a one-level table, whatever the scheme.
    if (!ttTwoLevels && useFlag && flag == ExactValue && (resident.check & FlagMask) != ExactValue) return true;
    switch (keepMethod) {
        case SchemeNew:
            return !ttTwoLevels;  // the newest entry: with two levels it is the second level's
        case SchemeDeep:
            return depth >= StoredDepth(resident);
        case SchemeBig1:
        case SchemeBigAll:
            return count >= resident.count;
        default:
            return false;  // SchemeOld: the resident stays
    }
}

// An empty first slot, or one holding this position, is overwritten. A stale
// resident (time stamps) gives way; otherwise the two collide and the scheme
// decides.
void TtStore(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move, uint32_t count) {
    assert(ttTable != nullptr);
    assert(flag <= LowerBound && depth >= 0);  // a wider flag would overwrite the depth bits
    ttWrites++;
    uint32_t bits = TtIndexBits();
    uint32_t mask = IndexMask(bits);
    int storedDepth = depth < MaxStoredDepth ? depth : MaxStoredDepth;
    TtEntry entry;
    entry.check = (key.low & ~mask) | (static_cast<uint32_t>(storedDepth) << DepthShift) | flag;
    entry.key = key.high;
    entry.data = PackMove(move) | static_cast<uint32_t>(ValueToTable(value) + Infinity);
    entry.count = count;
    entry.stamp = startPly & StampMask;

    uint64_t index = key.low & mask;
    TtEntry& first = ttTable[index];
    if ((first.check & FlagMask) == NoEntry) {
        ttCounts.storeEmpty++;
        PutEntry(first, entry);
        return;
    }
    if (HoldsPosition(first, key, bits)) {
        ttCounts.storeSame++;
        PutEntry(first, entry);
        return;
    }
    bool stale = timeStamp && static_cast<int>(first.stamp & StampMask) + keepPly < startPly;
    if (stale) ttCounts.storeStale++;
    bool takesFirst = stale;
    if (!stale) {
        ttCollisions++;
        takesFirst = NewEntryTakesFirstSlot(first, flag, depth, count);
    }
    if (ttTwoLevels) {
        TtEntry& second = ttTable[index + (uint64_t{1} << bits)];
        if (!takesFirst) {
            ttCounts.storeReplaced++;
            PutEntry(second, entry);
            return;
        }
        if (!stale) ttCounts.storeMoved++;
        PutEntry(second, first);
    } else if (!takesFirst) {
        ttCounts.storeDropped++;
        return;
    } else if (!stale) {
        ttCounts.storeReplaced++;
    }
    PutEntry(first, entry);
}

// Without time stamps, old entries are cleared in one sweep at a search start.
void TtAge(uint16_t currentPly) {
    for (uint64_t i = 0; i < ttEntries; i++) {
        TtEntry& entry = ttTable[i];
        if ((entry.check & FlagMask) != NoEntry && static_cast<int>(entry.stamp & StampMask) + keepPly < currentPly) {
            entry.check = 0;
            ttFilled--;
        }
    }
}

uint32_t TtCountFilled() { return ttFilled; }

double TtFillPercent() {
    if (ttEntries == 0) return 0.0;
    return TtCountFilled() * 100.0 / static_cast<double>(ttEntries);
}
