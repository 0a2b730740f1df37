#include "table/ttable.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/searchstate.h"
#include "base/settings.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/rays.h"

TtEntry* ttTable = nullptr;
static TtEntry* ttMemory = nullptr;  // as allocated; ttTable is its first cache-line boundary
bool ttMissesCaches = false;
// Beyond this a table's slots mostly come from memory, not from a cache.
constexpr uint64_t CachedTableBytes = uint64_t{16} << 20;
static uint64_t ttEntries = 0;  // entries allocated, both levels together
// Non-empty entries, kept by every write so that the statistics need no scan
// of the whole table.
static uint32_t ttFilled = 0;
// Set by TtAllocate: the second level is the upper half of the table, and the
// index has one bit fewer than the allocation.
static bool ttTwoLevels = false;
static uint32_t ttIndexBits = 0;
// A bucket table: 2^bucketShift entries per bucket, the index selects the bucket.
uint32_t bucketShift = 0;
static uint32_t ttBucketSize = 1;
// Verification bits kept, of the low and the high key word (-checkBits), and
// with it the whole key of every entry, to tell true hits from false ones.
static uint32_t keepLow = UINT32_MAX;
static uint32_t keepHigh = UINT32_MAX;
static uint64_t* ttShadow = nullptr;
// Buckets or fewer verification bits: the probe and the store take the path
// that knows them, so that the classic tables keep theirs as it was.
static bool ttExtended = false;
static uint32_t ttSearch = 0;  // searches since the allocation: the unit of an entry's age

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
constexpr int SearchShift = 8;  // the stamp word's bits 8-31: the table's search count
constexpr uint32_t SearchMask = 0xFFFFFF;
constexpr uintptr_t CacheLineBytes = 64;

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

static inline uint32_t IndexMask(uint32_t bits) { return static_cast<uint32_t>((uint64_t{1} << bits) - 1); }

// The verification bits are the key bits above the index, those of the low
// word first, then the high word; only the first `kept` of them take part.
static void KeepVerificationBits(uint32_t kept) {
    keepLow = UINT32_MAX;
    keepHigh = UINT32_MAX;
    const uint32_t lowBits = TtSizeModulus - ttIndexBits;
    if (kept < lowBits) {
        keepLow = IndexMask(ttIndexBits + kept);
        keepHigh = 0;
    } else if (kept - lowBits < TtSizeModulus) {
        keepHigh = IndexMask(kept - lowBits);
    }
}

void TtRelease() {
    free(ttMemory);
    free(ttShadow);
    ttMemory = nullptr;
    ttShadow = nullptr;
    ttTable = nullptr;
    ttEntries = 0;
    ttFilled = 0;
}

// The byte count is formed in 64 bits so that large settings cannot wrap into
// a small table; a size the address space cannot hold counts as out of memory.
// A second call (tests, a new setting) replaces the old table. The entries
// start on a cache-line boundary, so that where a bucket lies in the lines is
// the same in every run.
void TtAllocate(uint32_t sizeBits, bool twoLevels, int bucket, int verificationBits) {
    const int allocatedBits = TtAllocatedBits(sizeBits);
    const int shift = BucketShift(bucket);
    assert(bucket == 1 << shift && (bucket == 1 || !twoLevels));
    assert(allocatedBits <= MaxTtBits && allocatedBits - static_cast<int>(twoLevels) - shift >= MinTtBits);
    TtRelease();
    ttTwoLevels = twoLevels;
    ttIndexBits = static_cast<uint32_t>(allocatedBits - (twoLevels ? 1 : 0) - shift);
    bucketShift = static_cast<uint32_t>(shift);
    ttBucketSize = static_cast<uint32_t>(bucket);
    ttSearch = 0;
    ttExtended = bucket > 1 || verificationBits != NoCheckBits;
    uint64_t entries = uint64_t{1} << allocatedBits;
    uint64_t bytes = entries * sizeof(TtEntry) + CacheLineBytes;
    if (bytes > SIZE_MAX) OutOfMemory();
    // calloc leaves every check word 0, that is every entry empty, without
    // touching the pages before they are used.
    ttMemory = static_cast<TtEntry*>(calloc(static_cast<size_t>(bytes), 1));
    if (ttMemory == nullptr) OutOfMemory();
    const uintptr_t start = reinterpret_cast<uintptr_t>(ttMemory);
    ttTable = reinterpret_cast<TtEntry*>((start + CacheLineBytes - 1) & ~(CacheLineBytes - 1));
    ttEntries = entries;
    KeepVerificationBits(verificationBits == NoCheckBits ? MaxCheckBits : static_cast<uint32_t>(verificationBits));
    if (verificationBits != NoCheckBits) {
        ttShadow = static_cast<uint64_t*>(calloc(static_cast<size_t>(entries), sizeof(uint64_t)));
        if (ttShadow == nullptr) OutOfMemory();
    }
    ttMissesCaches = bytes > CachedTableBytes;
}

void TtClear() {
    if (ttTable != nullptr) memset(ttTable, 0, static_cast<size_t>(ttEntries) * sizeof(TtEntry));
    ttFilled = 0;
}

void TtNewSearch() { ttSearch++; }

// Kept out of line, so that the searches that call it keep their registers.
__attribute__((noinline)) void TtPrefetchChildren(const Move* moves, int count) {
    for (int i = 0; i < count; i++) TtPrefetch(KeyAfterMove(moves[i]));
}

uint32_t TtIndexBits() { return ttIndexBits; }

// The key as far as entries record it: the verification bits not kept are 0.
static inline HashKey Verified(const HashKey& key) { return HashKey{key.low & keepLow, key.high & keepHigh}; }
static inline uint64_t FullKey(const HashKey& key) { return (uint64_t{key.high} << TtSizeModulus) | key.low; }

// The slot holds the position: not empty, same high word, and the same key
// bits above the index (the bits below B in the check word are flag, depth
// and zeros). The key is the verified one.
static inline bool HoldsPosition(const TtEntry& entry, const HashKey& key, uint32_t bits) {
    return (entry.check & FlagMask) != NoEntry && entry.key == key.high && (entry.check >> bits) == (key.low >> bits);
}

static inline bool IsFilled(const TtEntry& entry) { return (entry.check & FlagMask) != NoEntry; }

static inline int StoredDepth(const TtEntry& entry) { return static_cast<int>((entry.check >> DepthShift) & DepthMask); }

static inline bool IsStale(const TtEntry& entry) {
    return timeStamp && static_cast<int>(entry.stamp & StampMask) + keepPly < startPly;
}

// Searches since the entry was written, by the table's own count.
static inline int Age(const TtEntry& entry) {
    return static_cast<int>((ttSearch - (entry.stamp >> SearchShift)) & SearchMask);
}

static inline int AgedWorth(const TtEntry& entry) { return StoredDepth(entry) - ageWeight * Age(entry); }

// Every write of a slot goes through here to keep the fill count exact.
template <bool Extended>
static inline void PutEntry(uint64_t index, const TtEntry& entry, uint64_t fullKey) {
    TtEntry& slot = ttTable[index];
    ttFilled += static_cast<uint32_t>(IsFilled(entry)) - static_cast<uint32_t>(IsFilled(slot));
    slot = entry;
    if (Extended && ttShadow != nullptr) ttShadow[index] = fullKey;
}

template <bool Extended>
static inline void MoveEntry(uint64_t from, uint64_t to) {
    PutEntry<Extended>(to, ttTable[from], Extended && ttShadow != nullptr ? ttShadow[from] : 0);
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
// A bucket is looked at entry by entry until the position is found.
template <bool Extended>
static inline bool Probe(const HashKey& fullKey, TtResult& result) {
    const HashKey key = Extended ? Verified(fullKey) : fullKey;
    uint32_t bits = TtIndexBits();
    uint64_t index = key.low & IndexMask(bits);
    if (Extended && bucketShift != 0) {
        const uint64_t first = index << bucketShift;
        for (index = first; index < first + ttBucketSize; index++) {
            ttReads++;
            if (HoldsPosition(ttTable[index], key, bits)) break;
        }
        if (index == first + ttBucketSize) return false;
    } else {
        ttReads++;
        if ((ttTable[index].check & FlagMask) == NoEntry) return false;
        if (!HoldsPosition(ttTable[index], key, bits)) {
            if (!ttTwoLevels) return false;
            ttReads++;
            index += uint64_t{1} << bits;
            if (!HoldsPosition(ttTable[index], key, bits)) return false;
        }
    }
    ttHits++;
    if (Extended && ttShadow != nullptr && ttShadow[index] != FullKey(fullKey)) ttCounts.falseHits++;
    const TtEntry& entry = ttTable[index];
    result.depth = static_cast<uint8_t>(StoredDepth(entry));
    result.flag = static_cast<uint8_t>(entry.check & FlagMask);
    result.value = ValueFromTable(static_cast<int>(entry.data & ValueMask) - Infinity);
    result.count = entry.count;
    result.move = UnpackMove(entry.data);
    return true;
}

void TtPrefetchBucket(const HashKey& key) {
    const TtEntry* first = &ttTable[uint64_t{key.low & IndexMask(ttIndexBits)} << bucketShift];
    const char* start = reinterpret_cast<const char*>(first);
    const char* last = reinterpret_cast<const char*>(first + ttBucketSize) - 1;
    for (const char* line = start; line < last; line += CacheLineBytes) __builtin_prefetch(line);
    __builtin_prefetch(last);
}

// Out of line, so that the classic probe stays as small as it was.
[[gnu::noinline]] static bool ProbeExtended(const HashKey& key, TtResult& result) { return Probe<true>(key, result); }

bool TtProbe(const HashKey& key, TtResult& result) {
    assert(ttTable != nullptr);
    if (__builtin_expect(ttExtended, false)) return ProbeExtended(key, result);
    return Probe<false>(key, result);
}

// One of the moves the generator makes here, generated uncounted, as this is
// no move generation of the search.
static bool IsLegalMove(const Move& move) {
    Move buffer[MoveBufferSize];
    const uint8_t count = GenerateMovesInto(buffer);
    for (int i = 0; i < count; i++)
        if (SameMove(buffer[i], move)) return true;
    return false;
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
    // With fewer verification bits (the shadow key is there) false hits are
    // common, and a move of another position that leaves the own king in
    // check would let the search take a king: only a legal move will do, and
    // the rejections are counted, not printed.
    if (ttShadow != nullptr) {
        fits = fits && IsLegalMove(move);
        ttCounts.rejectedMoves += !fits;
    } else if (!fits) {
        printf("Illegal move %s\n", FormatMoveText(move).text);
    }
    illegalTtMoves += !fits;
    return fits;
}

// The first of `n` entries of the least worth.
template <typename Worth>
static int Least(const TtEntry* entries, int n, Worth worth) {
    int least = 0;
    for (int i = 1; i < n; i++) {
        if (worth(entries[i]) < worth(entries[least])) least = i;
    }
    return least;
}

// The scheme's choice when a new entry meets entries of other positions that
// are not stale: `residents` are the n entries met, the first-level slot's
// alone or a whole bucket. Returns the one that gives way, or n when all stay
// (one level: the new entry is dropped; two levels: it goes to the second
// level). A resident that gives way in the first level of two moves to the
// second. A new scheme is one more case here.
static int ChooseLoser(const TtEntry* residents, int n, uint8_t flag, int depth, uint32_t count) {
    const auto depthOf = [](const TtEntry& entry) { return StoredDepth(entry); };
    const TtEntry& resident = residents[0];
    // An exact value displaces a bound in a one-level table, whatever the scheme.
    if (bucketShift == 0 && !ttTwoLevels && useFlag && flag == ExactValue && (resident.check & FlagMask) != ExactValue) {
        return 0;
    }
    switch (keepMethod) {
        case SchemeNew:
            return ttTwoLevels ? n : 0;  // the newest entry: with two levels it is the second level's
        case SchemeDeep:
            return depth >= StoredDepth(resident) ? 0 : n;
        case SchemeBig1:
        case SchemeBigAll:
            return count >= resident.count ? 0 : n;
        case SchemeShallowest:
            return Least(residents, n, depthOf);
        case SchemeSmallest:
            return Least(residents, n, [](const TtEntry& entry) { return entry.count; });
        case SchemeAgedDepth:
            // One or two levels: the new entry is worth its depth, at age 0.
            if (bucketShift == 0) return depth >= AgedWorth(resident) ? 0 : n;
            return Least(residents, n, AgedWorth);
        case SchemeAlwaysDepth: {
            // The last entry takes what the depth-preferred others refuse.
            const int shallowest = Least(residents, n - 1, depthOf);
            return depth >= StoredDepth(residents[shallowest]) ? shallowest : n - 1;
        }
        default:
            return n;  // SchemeOld: the resident stays
    }
}

// A bucket: the entry of the same position, else the first empty one, else
// the first stale one, else the one the scheme values least.
static void StoreInBucket(uint64_t bucket, const HashKey& key, const TtEntry& entry, uint64_t fullKey, uint8_t flag,
                          int depth, uint32_t count) {
    const uint64_t first = bucket << bucketShift;
    const uint64_t end = first + ttBucketSize;
    uint64_t empty = end;
    uint64_t stale = end;
    for (uint64_t i = first; i < end; i++) {
        const TtEntry& slot = ttTable[i];
        if (!IsFilled(slot)) {
            if (empty == end) empty = i;
        } else if (HoldsPosition(slot, key, ttIndexBits)) {
            ttCounts.storeSame++;
            PutEntry<true>(i, entry, fullKey);
            return;
        } else if (stale == end && IsStale(slot)) {
            stale = i;
        }
    }
    uint64_t target = empty;
    if (empty != end) {
        ttCounts.storeEmpty++;
    } else if (stale != end) {
        ttCounts.storeStale++;
        target = stale;
    } else {
        ttCollisions++;
        ttCounts.storeReplaced++;
        target = first + static_cast<uint64_t>(ChooseLoser(&ttTable[first], static_cast<int>(ttBucketSize), flag,
                                                           depth, count));
    }
    PutEntry<true>(target, entry, fullKey);
}

// One or two levels: an empty first slot, or one holding this position, is
// overwritten. A stale resident (time stamps) gives way; otherwise the two
// collide and the scheme decides.
template <bool Extended>
static inline void Store(const HashKey& fullKey, uint8_t flag, int depth, int16_t value, const Move& move,
                         uint32_t count) {
    const HashKey key = Extended ? Verified(fullKey) : fullKey;
    const uint64_t full = FullKey(fullKey);
    uint32_t bits = TtIndexBits();
    uint32_t mask = IndexMask(bits);
    int storedDepth = depth < MaxStoredDepth ? depth : MaxStoredDepth;
    TtEntry entry;
    entry.check = (key.low & ~mask) | (static_cast<uint32_t>(storedDepth) << DepthShift) | flag;
    entry.key = key.high;
    entry.data = PackMove(move) | static_cast<uint32_t>(ValueToTable(value) + Infinity);
    entry.count = count;
    entry.stamp = (startPly & StampMask) | (ttSearch << SearchShift);

    const uint64_t index = key.low & mask;
    if (Extended && bucketShift != 0) {
        StoreInBucket(index, key, entry, full, flag, depth, count);
        return;
    }
    const TtEntry& first = ttTable[index];
    if (!IsFilled(first)) {
        ttCounts.storeEmpty++;
        PutEntry<Extended>(index, entry, full);
        return;
    }
    if (HoldsPosition(first, key, bits)) {
        ttCounts.storeSame++;
        PutEntry<Extended>(index, entry, full);
        return;
    }
    const bool stale = IsStale(first);
    bool takesFirst = stale;
    if (stale) {
        ttCounts.storeStale++;
    } else {
        ttCollisions++;
        takesFirst = ChooseLoser(&first, 1, flag, depth, count) == 0;
    }
    if (ttTwoLevels) {
        const uint64_t second = index + (uint64_t{1} << bits);
        if (!takesFirst) {
            ttCounts.storeReplaced++;
            PutEntry<Extended>(second, entry, full);
            return;
        }
        if (!stale) ttCounts.storeMoved++;
        MoveEntry<Extended>(index, second);
    } else if (!takesFirst) {
        ttCounts.storeDropped++;
        return;
    } else if (!stale) {
        ttCounts.storeReplaced++;
    }
    PutEntry<Extended>(index, entry, full);
}

[[gnu::noinline]] static void StoreExtended(const HashKey& key, uint8_t flag, int depth, int16_t value,
                                            const Move& move, uint32_t count) {
    Store<true>(key, flag, depth, value, move, count);
}

void TtStore(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move, uint32_t count) {
    assert(ttTable != nullptr);
    assert(flag <= LowerBound && depth >= 0);  // a wider flag would overwrite the depth bits
    ttWrites++;
    if (__builtin_expect(ttExtended, false)) {
        StoreExtended(key, flag, depth, value, move, count);
    } else {
        Store<false>(key, flag, depth, value, move, count);
    }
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
