// The transposition table: 20-byte entries in one or two levels or in
// buckets, the replacement schemes of schemeNames, staleness by time stamp or
// by a sweep.
// It owns its memory, its settings, its age and the counts of its own
// events. It knows no board and prints nothing: a probe returns the entry as
// stored, and the search counts a mate from its own root and decodes the
// move against its position.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "base/settings.h"
#include "base/types.h"

// Entry flags: the kind of value an entry holds.
constexpr uint8_t NoEntry = 0;
constexpr uint8_t ExactValue = 1;
constexpr uint8_t UpperBound = 2;
constexpr uint8_t LowerBound = 3;

// Layout, five 32-bit words:
//   check   bits 0-1 flag, 2-6 depth (<= 31), 7..B-1 zero, B..31 key.low bits B..31
//   key     key.high
//   data    bits 0-14 value + 16000, 15-17 flags code, 18-19 promotion code,
//           20-25 to-square code, 26-31 from-square code
//   count   subtree node count
//   stamp   byte 0: low byte of the start ply of the writing search,
//           bits 8-31: the table's search count at the write
// A bucket of N entries is N consecutive entries; the table starts on a cache
// line, so a bucket of 2 lies in one line or across two, one of 4 spans two
// lines and one of 8 three.
struct TtEntry {
    uint32_t check;
    uint32_t key;
    uint32_t data;
    uint32_t count;
    uint32_t stamp;
};
static_assert(sizeof(TtEntry) == 20, "a table entry is 20 bytes");

// Index widths: entries are indexed by the low bits of a 32-bit key word and
// the check word keeps bits 7 and up of it, so an index has at least 7 bits
// and a table at most 2^30 entries. A size setting counts modulo 32.
constexpr int MinTtBits = 7;
constexpr int MaxTtBits = 30;
constexpr int TtSizeModulus = 32;
constexpr int TtAllocatedBits(uint32_t sizeBits) { return static_cast<int>(sizeBits % TtSizeModulus); }

// How a table is organised and how it replaces, fixed when it is allocated.
struct TableSettings {
    uint32_t sizeBits = DefaultNrTtBits;  // 2^(sizeBits mod 32) entries, both levels together
    bool twoLevels = DefaultTwoLevelTable != 0;
    int bucket = DefaultBucket;  // entries per bucket: 1, or 2, 4 or 8 with one level
    uint8_t scheme = DefaultKeepMethod;
    uint16_t keepPly = DefaultKeepPly;      // entries older than this many plies are stale
    uint16_t ageWeight = DefaultAgeWeight;  // k of SchemeAgedDepth
    // Key bits above the index kept: NoCheckBits keeps them all; any other
    // value adds a shadow copy of each entry's whole key to count false hits.
    int verificationBits = DefaultCheckBits;
    bool timeStamps = DefaultTimeStamp != 0;  // stale by stamp; without, Age sweeps old entries out
    bool exactDisplacesBound = DefaultUseFlag != 0;  // in a one-level table, whatever the scheme
};

// What the table did since its counts were last reset: probes, stores by the
// kind of slot they met, and with a shadow key the false hits.
struct TableEvents {
    uint32_t reads;       // slots examined
    uint32_t hits;
    uint32_t writes;      // stores
    uint32_t collisions;  // stores that met a live entry of another position
    uint32_t storeEmpty;
    uint32_t storeStale;
    uint32_t storeReplaced;
    uint32_t storeSame;
    uint32_t storeMoved;
    uint32_t storeDropped;
    uint32_t falseHits;
};

// An entry found by a probe, as stored: the value counts a mate from the node
// that wrote it, the move is packed (PackMove).
struct TtResult {
    uint8_t depth;
    uint8_t flag;
    int16_t value;
    uint32_t count;
    uint32_t move;
};

// Packed moves: square codes run file by file (a1 = 0, a2 = 1, ... h8 = 63);
// a promotion code with several kind bits takes the lowest kind, knight first.
constexpr int PackedSquares = 64;
constexpr int PackedFlagCodes = 8;
constexpr int PackedPromotionCodes = 4;
constexpr int FlagsCodeCount = 64;       // every combination of the move flags
constexpr int PromotionCodeCount = 128;  // every promotion piece code, colour bit included
constexpr int FlagsShift = 15;
constexpr int PromotionShift = 18;
constexpr int ToShift = 20;
constexpr int FromShift = 26;
constexpr uint32_t SquareCodeMask = 63;
constexpr uint32_t FlagsCodeMask = 7;
constexpr uint32_t PromotionCodeMask = 3;

constexpr std::array<Square, PackedSquares> indexToSquare = [] {
    std::array<Square, PackedSquares> squares{};
    for (int i = 0; i < PackedSquares; i++) squares[i] = MakeSquare(i / 8 + 1, i % 8 + 1);
    return squares;
}();
constexpr std::array<uint8_t, SquareCount> squareToIndex = [] {
    std::array<uint8_t, SquareCount> codes{};
    for (int i = 0; i < PackedSquares; i++) codes[indexToSquare[i]] = static_cast<uint8_t>(i);
    return codes;
}();
constexpr std::array<uint8_t, PackedFlagCodes> indexToFlags = {
    0, DoubleStep, CastleShort, CastleLong, EnPassant | Capture, Capture, Promotion, Promotion | Capture};
constexpr std::array<uint8_t, FlagsCodeCount> flagsToIndex = [] {
    std::array<uint8_t, FlagsCodeCount> codes{};
    for (int i = 0; i < PackedFlagCodes; i++) codes[indexToFlags[i]] = static_cast<uint8_t>(i);
    return codes;
}();
constexpr std::array<uint8_t, PackedPromotionCodes> indexToPromotion = {Knight, Bishop, Rook, Queen};
constexpr std::array<uint8_t, PromotionCodeCount> promotionToIndex = [] {
    std::array<uint8_t, PromotionCodeCount> codes{};
    for (int code = 0; code < PromotionCodeCount; code++) {
        for (int i = PackedPromotionCodes - 1; i >= 0; i--) {
            if (code & indexToPromotion[i]) codes[code] = static_cast<uint8_t>(i);
        }
    }
    return codes;
}();

// The data word's move bits.
inline uint32_t PackMove(const Move& move) {
    uint32_t code = squareToIndex[move.from];
    code = (code << 6) | squareToIndex[move.to];
    code = (code << 2) | promotionToIndex[move.promotion];
    code = (code << 3) | flagsToIndex[move.flags];
    return code << FlagsShift;
}

// What a packed move tells without a board: squares, flags and the promoted
// kind (no colour; Empty unless it promotes). The captured piece and the
// promotion's colour are not stored, the search takes them from its position.
inline Move UnpackMove(uint32_t data) {
    Move move;
    move.from = indexToSquare[data >> FromShift];
    move.to = indexToSquare[(data >> ToShift) & SquareCodeMask];
    move.flags = indexToFlags[(data >> FlagsShift) & FlagsCodeMask];
    move.promotion = (move.flags & Promotion) ? indexToPromotion[(data >> PromotionShift) & PromotionCodeMask] : Empty;
    move.captured = Empty;
    return move;
}

class TranspositionTable {
public:
    // An empty table with these settings, replacing any earlier one, its age
    // and counts at zero; false, with no table, when the memory is not there.
    // The caller has refused sizes whose index falls outside MinTtBits ...
    // MaxTtBits: with two levels the upper half is the second level and the
    // index has one bit fewer; with buckets of 2, 4 or 8 entries (one level)
    // the index selects a bucket and has 1, 2 or 3 bits fewer.
    bool Allocate(const TableSettings& settings);
    void Release();  // frees the table; Allocate makes a new one
    void Clear();    // empties every entry

    // A search from a root at `rootPly` begins: entries written before are a
    // search older, those written now carry its low byte as their stamp.
    void NewSearch(uint16_t rootPly);
    // Without time stamps: empties every entry written more than keepPly
    // plies before `currentPly`.
    void Age(uint16_t currentPly);

    // Inline, as the search and the evaluation probe at almost every node.
    bool Probe(const HashKey& key, TtResult& result) {
        assert(entries_ != nullptr);
        if (__builtin_expect(extended_, false)) return ProbeExtended(key, result);
        return ProbeSlots<false>(key, result);
    }
    // `value` as the table keeps it: a mate counted from the storing node.
    void Store(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move, uint32_t count);

    // Starts loading the slot a later Probe of `key` reads first, so that the
    // miss overlaps other work; a bucket's every cache line. Only a hint:
    // nothing is read or counted.
    void Prefetch(const HashKey& key) const {
        if (__builtin_expect(bucketShift_ != 0, false)) {
            PrefetchBucket(key);
            return;
        }
        __builtin_prefetch(&entries_[key.low & IndexMask(indexBits_)]);
    }
    // True when the table is too large to stay in the processor's caches, so
    // that loading the slots of a node's children ahead pays for the keys it
    // costs to compute.
    bool MissesCaches() const { return missesCaches_; }

    const TableSettings& Settings() const { return settings_; }
    // With fewer verification bits the table keeps a shadow key and counts
    // false hits; their moves need more than the board test.
    bool CountsFalseHits() const { return shadow_ != nullptr; }
    uint64_t EntryCount() const { return entryCount_; }  // both levels; 0 before the first allocation
    // B: the allocation's bits, less one with two levels, less the bucket's.
    uint32_t IndexBits() const { return indexBits_; }
    uint32_t Filled() const { return filled_; }  // non-empty entries, counted as they are written
    double FillPercent() const;

    const TableEvents& Events() const { return events_; }
    void ResetEvents() { events_ = TableEvents{}; }

    // Entry `index` of both levels or of all buckets, for tests and tools
    // that look at the layout itself.
    TtEntry& EntryAt(uint64_t index) {
        assert(index < entryCount_);
        return entries_[index];
    }

private:
    // Field positions inside the words of an entry.
    static constexpr int DepthShift = 2;
    static constexpr uint32_t FlagMask = 3;
    static constexpr uint32_t DepthMask = 31;
    static constexpr int MaxStoredDepth = 31;
    static constexpr uint32_t ValueMask = 32767;
    static constexpr int ValueBias = 16000;  // the value field holds value + 16000
    static constexpr uint32_t StampMask = 255;
    static constexpr int SearchShift = 8;  // the stamp word's bits 8-31: the table's search count
    static constexpr uint32_t SearchMask = 0xFFFFFF;

    static uint32_t IndexMask(uint32_t bits) { return static_cast<uint32_t>((uint64_t{1} << bits) - 1); }
    static bool IsFilled(const TtEntry& entry) { return (entry.check & FlagMask) != NoEntry; }
    static int StoredDepth(const TtEntry& entry) { return static_cast<int>((entry.check >> DepthShift) & DepthMask); }
    static uint64_t FullKey(const HashKey& key) { return (uint64_t{key.high} << TtSizeModulus) | key.low; }
    // The slot holds the position: not empty, same high word, and the same
    // key bits above the index (the bits below B in the check word are flag,
    // depth and zeros). The key is the verified one.
    static bool HoldsPosition(const TtEntry& entry, const HashKey& key, uint32_t bits) {
        return IsFilled(entry) && entry.key == key.high && (entry.check >> bits) == (key.low >> bits);
    }
    void PrefetchBucket(const HashKey& key) const;
    void KeepVerificationBits(uint32_t kept);
    // The key as far as entries record it: the verification bits not kept are 0.
    HashKey Verified(const HashKey& key) const { return HashKey{key.low & keepLow_, key.high & keepHigh_}; }
    bool IsStale(const TtEntry& entry) const;
    int AgedWorth(const TtEntry& entry) const;
    int ChooseLoser(const TtEntry* residents, int n, uint8_t flag, int depth, uint32_t count) const;
    template <bool Extended>
    bool ProbeSlots(const HashKey& fullKey, TtResult& result);
    [[gnu::noinline]] bool ProbeExtended(const HashKey& key, TtResult& result);
    template <bool Extended>
    void StoreSlots(const HashKey& fullKey, uint8_t flag, int depth, int16_t value, const Move& move, uint32_t count);
    [[gnu::noinline]] void StoreExtended(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move,
                                         uint32_t count);
    void StoreInBucket(uint64_t bucket, const HashKey& key, const TtEntry& entry, uint64_t fullKey, uint8_t flag,
                       int depth, uint32_t count);
    template <bool Extended>
    void PutEntry(uint64_t index, const TtEntry& entry, uint64_t fullKey);
    template <bool Extended>
    void MoveEntry(uint64_t from, uint64_t to);

    TableSettings settings_;
    TtEntry* entries_ = nullptr;  // the first cache-line (huge-page, when mapped) boundary of memory_
    TtEntry* memory_ = nullptr;   // as allocated
    uint64_t* shadow_ = nullptr;  // each entry's whole key, with fewer verification bits
    uint64_t entryCount_ = 0;
    uint32_t indexBits_ = 0;
    uint32_t bucketShift_ = 0;    // 2^bucketShift_ entries per bucket
    uint32_t bucketSize_ = 1;
    // Verification bits kept of the low and the high key word.
    uint32_t keepLow_ = UINT32_MAX;
    uint32_t keepHigh_ = UINT32_MAX;
    // Buckets or fewer verification bits: the probe and the store take the
    // path that knows them, so that the classic tables keep theirs small.
    bool extended_ = false;
    bool missesCaches_ = false;
    uint32_t filled_ = 0;
    uint32_t search_ = 0;     // searches since the allocation: the unit of an entry's age
    uint16_t rootPly_ = 0;    // start ply of the current search
    TableEvents events_{};
};

// The engine's one table: at a fixed address, as the search reaches it at
// every node.
extern TranspositionTable transpositionTable;

// One slot is looked at, and with two levels its partner in the second half
// when the first holds another position; an empty first slot ends the probe.
// A bucket is looked at entry by entry until the position is found.
template <bool Extended>
inline bool TranspositionTable::ProbeSlots(const HashKey& fullKey, TtResult& result) {
    const HashKey key = Extended ? Verified(fullKey) : fullKey;
    const uint32_t bits = indexBits_;
    uint64_t index = key.low & IndexMask(bits);
    if (Extended && bucketShift_ != 0) {
        const uint64_t first = index << bucketShift_;
        for (index = first; index < first + bucketSize_; index++) {
            events_.reads++;
            if (HoldsPosition(entries_[index], key, bits)) break;
        }
        if (index == first + bucketSize_) return false;
    } else {
        events_.reads++;
        if (!IsFilled(entries_[index])) return false;
        if (!HoldsPosition(entries_[index], key, bits)) {
            if (!settings_.twoLevels) return false;
            events_.reads++;
            index += uint64_t{1} << bits;
            if (!HoldsPosition(entries_[index], key, bits)) return false;
        }
    }
    events_.hits++;
    if (Extended && shadow_ != nullptr && shadow_[index] != FullKey(fullKey)) events_.falseHits++;
    const TtEntry& entry = entries_[index];
    result.depth = static_cast<uint8_t>(StoredDepth(entry));
    result.flag = static_cast<uint8_t>(entry.check & FlagMask);
    result.value = static_cast<int16_t>(static_cast<int>(entry.data & ValueMask) - ValueBias);
    result.count = entry.count;
    result.move = entry.data;
    return true;
}
