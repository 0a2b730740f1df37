// The transposition table: 20-byte entries in one or two levels, five
// replacement schemes, staleness by time stamp.
#pragma once

#include <cstdint>

#include "base/searchstate.h"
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
//   stamp   byte 0: low byte of startPly of the writing search,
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

extern TtEntry* ttTable;

extern Square indexToSquare[64];
extern uint8_t squareToIndex[SquareCount];
extern uint8_t indexToFlags[8];
extern uint8_t flagsToIndex[64];
extern uint8_t indexToPromotion[4];
extern uint8_t promotionToIndex[128];

struct TtResult {
    uint8_t depth;
    uint8_t flag;
    int16_t value;   // converted to a value counted from the root
    uint32_t count;
    Move move;
};

void InitMovePacking();
// Entries of the allocated table, both levels; 0 before the first allocation.
uint64_t TtEntryCount();
// An empty table of 2^(sizeBits mod 32) entries, replacing any earlier one; with
// two levels the upper half is the second level and the index has one bit
// fewer; with buckets of 2, 4 or 8 entries (one level) the index selects a
// bucket and has 1, 2 or 3 bits fewer. Only `verificationBits` of the key
// bits above the index are kept, all with NoCheckBits; any other value adds a
// shadow copy of each entry's whole key. The caller has refused sizes whose
// index falls outside MinTtBits ... MaxTtBits.
void TtAllocate(uint32_t sizeBits, bool twoLevels, int bucket = 1, int verificationBits = NoCheckBits);
void TtRelease();         // frees the table; TtAllocate makes a new one
void TtNewSearch();       // counts a search, the unit of an entry's age
void TtClear();           // empties every entry of the allocated table
uint32_t TtIndexBits();   // B: the allocation's bits, less one with two levels, less the bucket's
bool TtProbe(const HashKey& key, TtResult& result);

// True when the allocated table is too large to stay in the processor's
// caches, so that loading the slots of a node's children ahead pays for the
// keys it costs to compute. Set by TtAllocate.
extern bool ttMissesCaches;
inline bool TtMissesCaches() { return ttMissesCaches; }
// Starts loading the slots of the positions the moves lead to, all at once.
void TtPrefetchChildren(const Move* moves, int count);

// Starts loading the slot a later TtProbe of `key` reads first, so that the
// miss overlaps other work. Only a hint: nothing is read or counted.
// A bucket's every cache line is fetched.
extern uint32_t bucketShift;
void TtPrefetchBucket(const HashKey& key);
inline void TtPrefetch(const HashKey& key) {
    if (__builtin_expect(bucketShift != 0, false)) {
        TtPrefetchBucket(key);
        return;
    }
    uint32_t bits = TtIndexBits();
    __builtin_prefetch(&ttTable[key.low & static_cast<uint32_t>((uint64_t{1} << bits) - 1)]);
}
// Under BigAll a node that uses an entry's value counts the nodes of the subtree
// the entry stands for, outside the node limit (nodeBase).
inline void CreditStoredSubtree(uint32_t count) {
    if (keepMethod != SchemeBigAll) return;
    nodeCount += count;
    nodeBase += count;
}
bool TtMoveFitsBoard(const Move& move);  // the move check, with its report
void TtStore(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move, uint32_t count);
void TtAge(uint16_t currentPly);
// Non-empty entries, counted by TtStore, TtAge, TtAllocate and TtClear as they
// write.
uint32_t TtCountFilled();
double TtFillPercent();

uint32_t PackMove(const Move& move);
Move UnpackMove(uint32_t data);
