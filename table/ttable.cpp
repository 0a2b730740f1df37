#include "table/ttable.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

TranspositionTable transpositionTable;

namespace {

// Beyond this a table's slots mostly come from memory, not from a cache.
constexpr uint64_t CachedTableBytes = uint64_t{16} << 20;
constexpr uintptr_t CacheLineBytes = 64;

// A table larger than the caches is mapped on its own and asks for huge
// pages, which the kernel may give only on request (transparent huge pages
// in its "madvise" mode): its probes, scattered over the whole table, then
// miss the TLB far less often. Mapped memory reads as zero until written, as
// calloc's does, so no page becomes resident before it is used. The mapping
// has one huge page more, so that the entries can start on a huge page.
constexpr uintptr_t HugePageBytes = uintptr_t{2} << 20;
constexpr bool MappedOnItsOwn(uint64_t bytes) { return bytes > CachedTableBytes; }
constexpr size_t MappedBytes(uint64_t bytes) {
    return static_cast<size_t>((bytes + 2 * HugePageBytes - 1) & ~uint64_t{HugePageBytes - 1});
}

void* AllocateZeroed(uint64_t bytes) {
    if (!MappedOnItsOwn(bytes)) return calloc(static_cast<size_t>(bytes), 1);
    void* memory = mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    madvise(memory, MappedBytes(bytes), MADV_HUGEPAGE);
    return memory;
}

void ReleaseZeroed(void* memory, uint64_t bytes) {
    if (memory == nullptr) return;
    if (MappedOnItsOwn(bytes))
        munmap(memory, MappedBytes(bytes));
    else
        free(memory);
}

// The first of `n` entries of the least worth.
template <typename Worth>
int Least(const TtEntry* entries, int n, Worth worth) {
    int least = 0;
    for (int i = 1; i < n; i++) {
        if (worth(entries[i]) < worth(entries[least])) least = i;
    }
    return least;
}

}  // namespace

// The verification bits are the key bits above the index, those of the low
// word first, then the high word; only the first `kept` of them take part.
void TranspositionTable::KeepVerificationBits(uint32_t kept) {
    keepLow_ = UINT32_MAX;
    keepHigh_ = UINT32_MAX;
    const uint32_t lowBits = TtSizeModulus - indexBits_;
    if (kept < lowBits) {
        keepLow_ = IndexMask(indexBits_ + kept);
        keepHigh_ = 0;
    } else if (kept - lowBits < TtSizeModulus) {
        keepHigh_ = IndexMask(kept - lowBits);
    }
}

void TranspositionTable::Release() {
    ReleaseZeroed(memory_, entryCount_ * sizeof(TtEntry) + CacheLineBytes);
    free(shadow_);
    memory_ = nullptr;
    shadow_ = nullptr;
    entries_ = nullptr;
    entryCount_ = 0;
    filled_ = 0;
}

// The byte count is formed in 64 bits so that large settings cannot wrap into
// a small table; a size the address space cannot hold counts as out of memory.
// The entries start on a cache-line boundary (a huge page's, when the table
// is mapped on its own), so that where a bucket lies in the lines is the same
// in every run.
bool TranspositionTable::Allocate(const TableSettings& settings) {
    const int allocatedBits = TtAllocatedBits(settings.sizeBits);
    const int shift = BucketShift(settings.bucket);
    assert(settings.bucket == 1 << shift && settings.bucket <= MaxBucket);
    assert(settings.bucket == 1 || !settings.twoLevels);
    assert(allocatedBits <= MaxTtBits && allocatedBits - static_cast<int>(settings.twoLevels) - shift >= MinTtBits);
    assert(settings.scheme < SchemeCount);
    assert(settings.verificationBits == NoCheckBits ||
           (settings.verificationBits >= 0 && settings.verificationBits <= MaxCheckBits));
    Release();
    settings_ = settings;
    indexBits_ = static_cast<uint32_t>(allocatedBits - (settings.twoLevels ? 1 : 0) - shift);
    bucketShift_ = static_cast<uint32_t>(shift);
    bucketSize_ = static_cast<uint32_t>(settings.bucket);
    search_ = 0;
    rootPly_ = 0;
    events_ = TableEvents{};
    extended_ = settings.bucket > 1 || settings.verificationBits != NoCheckBits;
    const uint64_t entries = uint64_t{1} << allocatedBits;
    const uint64_t bytes = entries * sizeof(TtEntry) + CacheLineBytes;
    if (bytes > SIZE_MAX) return false;
    // Every check word 0, that is every entry empty, without touching the
    // pages before they are used.
    memory_ = static_cast<TtEntry*>(AllocateZeroed(bytes));
    if (memory_ == nullptr) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory_);
    const uintptr_t boundary = MappedOnItsOwn(bytes) ? HugePageBytes : CacheLineBytes;
    entries_ = reinterpret_cast<TtEntry*>((start + boundary - 1) & ~(boundary - 1));
    entryCount_ = entries;
    KeepVerificationBits(settings.verificationBits == NoCheckBits ? MaxCheckBits
                                                                  : static_cast<uint32_t>(settings.verificationBits));
    if (settings.verificationBits != NoCheckBits) {
        shadow_ = static_cast<uint64_t*>(calloc(static_cast<size_t>(entries), sizeof(uint64_t)));
        if (shadow_ == nullptr) {
            Release();
            return false;
        }
    }
    missesCaches_ = bytes > CachedTableBytes;
    return true;
}

void TranspositionTable::Clear() {
    if (entries_ != nullptr) memset(entries_, 0, static_cast<size_t>(entryCount_) * sizeof(TtEntry));
    filled_ = 0;
}

void TranspositionTable::NewSearch(uint16_t rootPly) {
    search_++;
    rootPly_ = rootPly;
}

bool TranspositionTable::IsStale(const TtEntry& entry) const {
    return settings_.timeStamps && static_cast<int>(entry.stamp & StampMask) + settings_.keepPly < rootPly_;
}

// The entry's depth less ageWeight times the searches since it was written,
// by the table's own count.
int TranspositionTable::AgedWorth(const TtEntry& entry) const {
    const int age = static_cast<int>((search_ - (entry.stamp >> SearchShift)) & SearchMask);
    return StoredDepth(entry) - settings_.ageWeight * age;
}

// Every write of a slot goes through here to keep the fill count exact.
template <bool Extended>
inline void TranspositionTable::PutEntry(uint64_t index, const TtEntry& entry, uint64_t fullKey) {
    TtEntry& slot = entries_[index];
    filled_ += static_cast<uint32_t>(IsFilled(entry)) - static_cast<uint32_t>(IsFilled(slot));
    slot = entry;
    if (Extended && shadow_ != nullptr) shadow_[index] = fullKey;
}

template <bool Extended>
inline void TranspositionTable::MoveEntry(uint64_t from, uint64_t to) {
    PutEntry<Extended>(to, entries_[from], Extended && shadow_ != nullptr ? shadow_[from] : 0);
}

void TranspositionTable::PrefetchBucket(const HashKey& key) const {
    const TtEntry* first = &entries_[uint64_t{key.low & IndexMask(indexBits_)} << bucketShift_];
    const char* start = reinterpret_cast<const char*>(first);
    const char* last = reinterpret_cast<const char*>(first + bucketSize_) - 1;
    for (const char* line = start; line < last; line += CacheLineBytes) __builtin_prefetch(line);
    __builtin_prefetch(last);
}

// Out of line, so that the classic probe stays as small as it was.
bool TranspositionTable::ProbeExtended(const HashKey& key, TtResult& result) { return ProbeSlots<true>(key, result); }

// The scheme's choice when a new entry meets entries of other positions that
// are not stale: `residents` are the n entries met, the first-level slot's
// alone or a whole bucket. Returns the one that gives way, or n when all stay
// (one level: the new entry is dropped; two levels: it goes to the second
// level; a bucket always names one). A resident that gives way in the first
// level of two moves to the second. A new scheme is one more case here.
int TranspositionTable::ChooseLoser(const TtEntry* residents, int n, uint8_t flag, int depth, uint32_t count) const {
    const auto depthOf = [](const TtEntry& entry) { return StoredDepth(entry); };
    const TtEntry& resident = residents[0];
    if (bucketShift_ == 0 && !settings_.twoLevels && settings_.exactDisplacesBound && flag == ExactValue &&
        (resident.check & FlagMask) != ExactValue) {
        return 0;
    }
    switch (settings_.scheme) {
        case SchemeNew:
            return settings_.twoLevels ? n : 0;  // the newest entry: with two levels it is the second level's
        case SchemeDeep:
            return depth >= StoredDepth(resident) ? 0 : n;
        case SchemeBig1:
        case SchemeBigAll:
            return count >= resident.count ? 0 : n;
        case SchemeShallowest:
            return Least(residents, n, depthOf);
        case SchemeSmallest:
            return Least(residents, n, [](const TtEntry& entry) { return entry.count; });
        case SchemeAgedDepth: {
            // One or two levels: the new entry is worth its depth, at age 0.
            const auto worth = [this](const TtEntry& entry) { return AgedWorth(entry); };
            if (bucketShift_ == 0) return depth >= worth(resident) ? 0 : n;
            return Least(residents, n, worth);
        }
        case SchemeAlwaysDepth: {
            // The last entry takes what the depth-preferred others refuse.
            const int shallowest = Least(residents, n - 1, depthOf);
            return depth >= StoredDepth(residents[shallowest]) ? shallowest : n - 1;
        }
        default:
            assert(settings_.scheme == SchemeOld);  // every other scheme has its case above
            return n;                               // the resident stays
    }
}

// A bucket: the entry of the same position, else the first empty one, else
// the first stale one, else the one the scheme values least.
void TranspositionTable::StoreInBucket(uint64_t bucket, const HashKey& key, const TtEntry& entry, uint64_t fullKey,
                                       uint8_t flag, int depth, uint32_t count) {
    const uint64_t first = bucket << bucketShift_;
    const uint64_t end = first + bucketSize_;
    uint64_t empty = end;
    uint64_t stale = end;
    for (uint64_t i = first; i < end; i++) {
        const TtEntry& slot = entries_[i];
        if (!IsFilled(slot)) {
            if (empty == end) empty = i;
        } else if (HoldsPosition(slot, key, indexBits_)) {
            events_.storeSame++;
            PutEntry<true>(i, entry, fullKey);
            return;
        } else if (stale == end && IsStale(slot)) {
            stale = i;
        }
    }
    uint64_t target = empty;
    if (empty != end) {
        events_.storeEmpty++;
    } else if (stale != end) {
        events_.storeStale++;
        target = stale;
    } else {
        events_.collisions++;
        events_.storeReplaced++;
        const int loser = ChooseLoser(&entries_[first], static_cast<int>(bucketSize_), flag, depth, count);
        assert(loser < static_cast<int>(bucketSize_));  // a bucket keeps the new entry: it has no second level
        target = first + static_cast<uint64_t>(loser);
    }
    PutEntry<true>(target, entry, fullKey);
}

// One or two levels: an empty first slot, or one holding this position, is
// overwritten. A stale resident (time stamps) gives way; otherwise the two
// collide and the scheme decides.
template <bool Extended>
inline void TranspositionTable::StoreSlots(const HashKey& fullKey, uint8_t flag, int depth, int16_t value,
                                           const Move& move, uint32_t count) {
    const HashKey key = Extended ? Verified(fullKey) : fullKey;
    const uint64_t full = FullKey(fullKey);
    const uint32_t bits = indexBits_;
    const uint32_t mask = IndexMask(bits);
    const int storedDepth = depth < MaxStoredDepth ? depth : MaxStoredDepth;
    TtEntry entry;
    entry.check = (key.low & ~mask) | (static_cast<uint32_t>(storedDepth) << DepthShift) | flag;
    entry.key = key.high;
    entry.data = PackMove(move) | static_cast<uint32_t>(value + ValueBias);
    entry.count = count;
    entry.stamp = (rootPly_ & StampMask) | (search_ << SearchShift);

    const uint64_t index = key.low & mask;
    if (Extended && bucketShift_ != 0) {
        StoreInBucket(index, key, entry, full, flag, depth, count);
        return;
    }
    const TtEntry& first = entries_[index];
    if (!IsFilled(first)) {
        events_.storeEmpty++;
        PutEntry<Extended>(index, entry, full);
        return;
    }
    if (HoldsPosition(first, key, bits)) {
        events_.storeSame++;
        PutEntry<Extended>(index, entry, full);
        return;
    }
    const bool stale = IsStale(first);
    bool takesFirst = stale;
    if (stale) {
        events_.storeStale++;
    } else {
        events_.collisions++;
        takesFirst = ChooseLoser(&first, 1, flag, depth, count) == 0;
    }
    if (settings_.twoLevels) {
        const uint64_t second = index + (uint64_t{1} << bits);
        if (!takesFirst) {
            events_.storeReplaced++;
            PutEntry<Extended>(second, entry, full);
            return;
        }
        if (!stale) events_.storeMoved++;
        MoveEntry<Extended>(index, second);
    } else if (!takesFirst) {
        events_.storeDropped++;
        return;
    } else if (!stale) {
        events_.storeReplaced++;
    }
    PutEntry<Extended>(index, entry, full);
}

void TranspositionTable::StoreExtended(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move,
                                       uint32_t count) {
    StoreSlots<true>(key, flag, depth, value, move, count);
}

void TranspositionTable::Store(const HashKey& key, uint8_t flag, int depth, int16_t value, const Move& move,
                               uint32_t count) {
    assert(entries_ != nullptr);
    assert(flag <= LowerBound && depth >= 0);  // a wider flag would overwrite the depth bits
    assert(value + ValueBias >= 0 && static_cast<uint32_t>(value + ValueBias) <= ValueMask);
    events_.writes++;
    if (__builtin_expect(extended_, false)) {
        StoreExtended(key, flag, depth, value, move, count);
    } else {
        StoreSlots<false>(key, flag, depth, value, move, count);
    }
}

void TranspositionTable::Age(uint16_t currentPly) {
    for (uint64_t i = 0; i < entryCount_; i++) {
        TtEntry& entry = entries_[i];
        if ((entry.check & FlagMask) != NoEntry &&
            static_cast<int>(entry.stamp & StampMask) + settings_.keepPly < currentPly) {
            entry.check = 0;
            filled_--;
        }
    }
}

double TranspositionTable::FillPercent() const {
    if (entryCount_ == 0) return 0.0;
    return filled_ * 100.0 / static_cast<double>(entryCount_);
}
