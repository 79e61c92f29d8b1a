// The shared transposition table.
//
// Layout (the hash file writes it byte for byte, so it is fixed):
//
//   HashEntry, 10 bytes, no padding:
//     0  key16      uint16  bits 48-63 of the position key; 0 marks an empty entry
//     2  move       Move    best or refuting move
//     4  value      int16   search value relative to the node (value_to_hash)
//     6  eval       int16   static evaluation, NO_VALUE when none
//     8  depth      int8    search depth in plies
//     9  gen_bound  uint8   generation in bits 2-7, HashBound in bits 0-1
//
//   HashCluster, 32 bytes: entries at bytes 0, 10 and 20, then 2 zero bytes.
//   The cluster array is aligned to 64 bytes, so a probe touches one cache line.
//
// Every 16-bit field lies on an even offset, so the natural 2-byte alignment
// of the entry gives this layout without any packing pragma.
//
// Concurrency: search threads probe and save without a lock. Each field is
// read and written on its own as a relaxed atomic (std::atomic_ref), which
// makes the races defined without changing the layout; a reader may still
// see a mix of two saves, which is why hash moves are validated before they
// are played. Outside the table's own functions, read a shared entry through
// read() and read_key16(), never by plain copy. Sizing, clearing and
// the hash file run only while no search runs (their callers stop and wait
// first), so they use plain memory operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

// Relaxed single-field access to memory other search threads may touch.
template <class T>
inline T relaxed_load(const T& field) {
    // the table memory is never const; only the reference is
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <class T>
inline void relaxed_store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// The packed fields of an entry.
constexpr int KEY16_SHIFT = 48;                 // key16 = the key's top 16 bits
constexpr uint8_t HASH_BOUND_MASK = 0x03;       // gen_bound bits 0-1
constexpr uint8_t HASH_GENERATION_MASK = 0xFC;  // gen_bound bits 2-7
constexpr int HASH_GENERATION_SHIFT = 2;
constexpr unsigned HASH_GENERATION_STEP = 1u << HASH_GENERATION_SHIFT;  // one search to the next
constexpr int HASH_GENERATION_CYCLE = 256;  // the generation counts modulo 256, a full byte

constexpr uint16_t key16_of(Key key) { return uint16_t(key >> KEY16_SHIFT); }

enum HashBound : uint8_t {
    HASH_NO_BOUND = 0,  // evaluation-only entry
    HASH_UPPER = 1,     // failed low
    HASH_LOWER = 2,     // failed high
    HASH_EXACT = 3,
};

// The depth of entries that hold only a static evaluation, or the stand-pat
// value of a quiescence node: below the quiescence search's own depths (0
// and -1), so that any search of the position writes over it.
constexpr Depth STATIC_VALUE_DEPTH = -6;

// What a reader takes from an entry, widened for arithmetic.
struct HashData {
    Move move;
    Value value;
    Value eval;
    Depth depth;
    HashBound bound;
};

struct HashEntry {
    uint16_t key16;
    Move move;
    int16_t value;
    int16_t eval;
    int8_t depth;
    uint8_t gen_bound;

    // A value or evaluation beyond a mate (a foreign or damaged hash file,
    // a torn write) reads as none, so no search window can overflow on it.
    HashData read() const {
        return {relaxed_load(move), valid_value(relaxed_load(value)), valid_value(relaxed_load(eval)),
                relaxed_load(depth), HashBound(relaxed_load(gen_bound) & HASH_BOUND_MASK)};
    }
    static constexpr Value valid_value(int16_t v) { return v >= -MATE_VALUE && v <= MATE_VALUE ? v : NO_VALUE; }
    // A caller that found its key checks it again before saving: another
    // thread may have taken the entry meanwhile.
    uint16_t read_key16() const { return relaxed_load(key16); }
    // The save rule (below); value already through value_to_hash.
    inline void save_entry(Key key, Value v, HashBound bound, Depth d, Move m, Value ev);
};

constexpr uint32_t HASH_CLUSTER_BYTES = 32;
constexpr int HASH_CLUSTER_ENTRIES = 3;

struct alignas(HASH_CLUSTER_BYTES) HashCluster {
    HashEntry entry[HASH_CLUSTER_ENTRIES];
    uint8_t unused[2];
};

static_assert(sizeof(HashEntry) == 10 && alignof(HashEntry) == 2);
static_assert(sizeof(HashCluster) == HASH_CLUSTER_BYTES);
static_assert(offsetof(HashCluster, entry[1]) == 10 && offsetof(HashCluster, entry[2]) == 20);
static_assert(std::atomic_ref<uint16_t>::required_alignment <= alignof(HashEntry));
static_assert(std::atomic_ref<int16_t>::required_alignment <= alignof(HashEntry));

constexpr size_t HASH_ALIGNMENT = 64;  // a cluster never straddles a cache line
constexpr int MEGABYTE_SHIFT = 20;     // bytes >> 20 = megabytes
constexpr int MIN_HASH_MB = 4;
constexpr int MAX_HASH_MB = 2048;
constexpr uint32_t MIN_HASH_CLUSTERS = 1u << 17;  // 4 MB
constexpr uint32_t MAX_HASH_CLUSTERS = 1u << 26;  // 2048 MB
static_assert(uint64_t(MIN_HASH_CLUSTERS) * HASH_CLUSTER_BYTES == uint64_t(MIN_HASH_MB) << MEGABYTE_SHIFT &&
              uint64_t(MAX_HASH_CLUSTERS) * HASH_CLUSTER_BYTES == uint64_t(MAX_HASH_MB) << MEGABYTE_SHIFT);
constexpr int HASHFULL_CLUSTERS = 333;  // 999 entries sampled
// The table starts on a large-page boundary (a multiple of 64 bytes too),
// so the system can back it with large pages.
constexpr size_t HASH_PAGE_BYTES = size_t(1) << 21;
static_assert(HASH_PAGE_BYTES % HASH_ALIGNMENT == 0);

struct HashTable {
    void* raw_memory = nullptr;  // the zeroed block as allocated
    HashCluster* clusters = nullptr;  // raw_memory rounded up to HASH_PAGE_BYTES
    uint32_t cluster_count = 0;  // a power of two; 0 while no table exists
    uint32_t cluster_mask = 0;
    uint8_t generation = 0;  // of the current search, a multiple of HASH_GENERATION_STEP

    HashTable() = default;
    ~HashTable() { release_hash(); }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // The entry of key's cluster that holds the position (found true) or
    // the one a later save should use (found false).
    inline HashEntry* probe_hash(Key key, bool& found);

    // Megabytes 0 mean MAX_HASH_MB. Returns the megabytes in use; a failed
    // size is retried at half the size. When not even 4 MB can be had, calls
    // hash_fatal_exit(1), and returns 0 (no table) if that returns or is unset.
    int set_hash_size(int megabytes, bool force);
    // Returns the megabytes in use, or 0 when the allocation failed (the old
    // table is released first, so no table is left then). Nothing changes
    // when the cluster count stays and force is not set.
    int resize_hash(int megabytes, bool force);
    // Zeroed block of bytes aligned to alignment (a power of two); reports
    // the size on success and an error line on failure.
    void allocate_hash(size_t bytes, size_t alignment);
    // A zeroed table of count clusters (a power of two) in this one, which
    // holds none; an error line and false when there is no memory. Prints
    // nothing else, so a table built aside can still be thrown away unseen.
    bool allocate_clusters(uint32_t count);
    void release_hash();
    // Exchanges memory, size and generation with other.
    void swap(HashTable& other);

    // A key's cluster: its low 32 bits, masked.
    uint32_t cluster_index(Key key) const { return uint32_t(key) & cluster_mask; }
    // For prefetching the cluster of a position about to be reached.
    const void* cluster_of(Key key) const { return &clusters[cluster_index(key)]; }
    // Generation for a search of a root at game_ply.
    void new_search(int game_ply) {
        generation = uint8_t((unsigned(game_ply) * HASH_GENERATION_STEP + HASH_GENERATION_STEP) & HASH_GENERATION_MASK);
    }
    // Entries of the current generation among the first 999 (per mille).
    int hashfull() const;
    // Empties the table and resets the generation, then reports it.
    void clear();
    int megabytes() const { return int(uint64_t(cluster_count) * HASH_CLUSTER_BYTES >> MEGABYTE_SHIFT); }

private:
    // allocate_hash without its report of the size
    void allocate_block(size_t bytes, size_t alignment);
};

extern HashTable hash_table;

// Called with status 1 when no table size at all can be allocated; the
// shell sets it to its orderly exit (the search may not call the shell).
extern void (*hash_fatal_exit)(int status);

// Allocations of more bytes than this fail as if memory were exhausted;
// tests lower it, the engine leaves it at its maximum.
extern size_t hash_allocation_limit;

// Mate and tablebase values are stored relative to the node, read back
// relative to the root.
constexpr Value value_to_hash(Value v, int ply) {
    return v > MATE_BOUND ? v + ply : v < -MATE_BOUND ? v - ply : v;
}
constexpr Value value_from_hash(Value v, int ply) {
    return v == NO_VALUE ? NO_VALUE : v > MATE_BOUND ? v - ply : v < -MATE_BOUND ? v + ply : v;
}

// Generation steps since the entry was last touched, modulo 64: a cycle is
// added so the difference stays positive, and the bound mask so the bound
// bits never borrow from the generation bits.
inline int hash_entry_age(uint8_t generation, uint8_t gen_bound) {
    return ((int(generation) - int(gen_bound) + HASH_GENERATION_CYCLE + HASH_BOUND_MASK) & HASH_GENERATION_MASK) >>
           HASH_GENERATION_SHIFT;
}

// What replacement keeps: deep, exact and recent entries.
inline int hash_entry_worth(uint8_t generation, int8_t depth, uint8_t gen_bound) {
    return depth + 2 * ((gen_bound & HASH_BOUND_MASK) == HASH_EXACT) - 8 * hash_entry_age(generation, gen_bound);
}

inline HashEntry* HashTable::probe_hash(Key key, bool& found) {
    HashEntry* const entries = clusters[cluster_index(key)].entry;
    const uint16_t k = key16_of(key);
    for (int i = 0; i < HASH_CLUSTER_ENTRIES; ++i) {
        HashEntry* e = &entries[i];
        const uint16_t stored = relaxed_load(e->key16);
        if (stored != 0 && stored != k)
            continue;
        // an empty slot holds a key whose top bits are 0: all its fields are 0
        found = stored == k;
        if (found) {
            const uint8_t gb = relaxed_load(e->gen_bound);
            if ((gb & HASH_GENERATION_MASK) != generation)
                relaxed_store(e->gen_bound, uint8_t(generation | (gb & HASH_BOUND_MASK)));
        }
        return e;
    }
    HashEntry* victim = &entries[0];
    int least = hash_entry_worth(generation, relaxed_load(victim->depth), relaxed_load(victim->gen_bound));
    for (int i = 1; i < HASH_CLUSTER_ENTRIES; ++i) {
        HashEntry* e = &entries[i];
        const int worth = hash_entry_worth(generation, relaxed_load(e->depth), relaxed_load(e->gen_bound));
        if (worth < least)
            victim = e, least = worth;
    }
    found = false;
    return victim;
}

// The save rule: a save without a move keeps the stored move of the same
// position; a shallower save (by more than one ply) of the same position
// keeps the stored value unless it is exact. No generation test: a deep old
// entry stays until replacement ages it out.
inline void HashEntry::save_entry(Key key, Value v, HashBound bound, Depth d, Move m, Value ev) {
    const uint16_t k = key16_of(key);
    const bool stranger = relaxed_load(key16) != k;
    if (m != NO_MOVE || stranger)
        relaxed_store(move, m);
    if (stranger || d >= relaxed_load(depth) - 1 || bound == HASH_EXACT) {
        relaxed_store(key16, k);
        relaxed_store(value, int16_t(v));
        relaxed_store(eval, int16_t(ev));
        relaxed_store(gen_bound, uint8_t(hash_table.generation | bound));
        relaxed_store(depth, int8_t(d));
    }
}
