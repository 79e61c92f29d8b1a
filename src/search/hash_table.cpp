#include "search/hash_table.h"

#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "base/output.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

HashTable hash_table;

void (*hash_fatal_exit)(int status) = nullptr;

size_t hash_allocation_limit = SIZE_MAX;

namespace {

// The smallest page size of the machines the engine runs on
constexpr size_t MEMORY_PAGE_BYTES = 4096;

}  // namespace

int HashTable::set_hash_size(int megabytes, bool force) {
    if (megabytes == 0)
        megabytes = MAX_HASH_MB;
    for (;;) {
        const int in_use = resize_hash(megabytes, force);
        if (in_use != 0)
            return in_use;
        // the failed size is gone already: try half of it
        megabytes /= 2;
        if (megabytes < MIN_HASH_MB) {
            if (hash_fatal_exit)
                hash_fatal_exit(1);
            return 0;
        }
    }
}

int HashTable::resize_hash(int megabytes, bool force) {
    uint32_t count;
    if (megabytes < MIN_HASH_MB)
        count = MIN_HASH_CLUSTERS;
    else if (megabytes > MAX_HASH_MB)
        count = MAX_HASH_CLUSTERS;
    else {
        const uint64_t wanted = uint64_t(megabytes) * (1u << MEGABYTE_SHIFT) / HASH_CLUSTER_BYTES;
        count = MIN_HASH_CLUSTERS;
        while (uint64_t(count) * 2 <= wanted)
            count *= 2;
    }
    const int in_use = int(uint64_t(count) * HASH_CLUSTER_BYTES >> MEGABYTE_SHIFT);
    if (count == cluster_count && !force)
        return in_use;
    release_hash();
    allocate_hash(size_t(count) * HASH_CLUSTER_BYTES, HASH_PAGE_BYTES);
    if (!clusters)
        return 0;
    cluster_count = count;
    cluster_mask = count - 1;
    return in_use;
}

bool HashTable::allocate_clusters(uint32_t count) {
    assert(!raw_memory && std::has_single_bit(count));
    allocate_block(size_t(count) * HASH_CLUSTER_BYTES, HASH_PAGE_BYTES);
    if (!clusters)
        return false;
    cluster_count = count;
    cluster_mask = count - 1;
    return true;
}

void HashTable::swap(HashTable& other) {
    std::swap(raw_memory, other.raw_memory);
    std::swap(clusters, other.clusters);
    std::swap(cluster_count, other.cluster_count);
    std::swap(cluster_mask, other.cluster_mask);
    std::swap(generation, other.generation);
}

void HashTable::allocate_hash(size_t bytes, size_t alignment) {
    allocate_block(bytes, alignment);
    if (clusters)
        print_info_string("Hash " + std::to_string(bytes >> MEGABYTE_SHIFT) + " MB");
}

void HashTable::allocate_block(size_t bytes, size_t alignment) {
    if (alignment < 4)
        alignment = 4;
    assert((alignment & (alignment - 1)) == 0);
    raw_memory = bytes <= hash_allocation_limit ? std::calloc(bytes + alignment - 1, 1) : nullptr;
    if (!raw_memory) {
        std::cerr << "ERROR: Hash memory allocate failed " << (bytes >> MEGABYTE_SHIFT) << " MB" << std::endl;
        return;
    }
    const uintptr_t address = (reinterpret_cast<uintptr_t>(raw_memory) + alignment - 1) & ~uintptr_t(alignment - 1);
    clusters = reinterpret_cast<HashCluster*>(address);
#if defined(MADV_HUGEPAGE)
    // Every probe lands on a random page: with 4 KB pages nearly each one
    // misses the address cache, with 2 MB pages few do. Only advice; where
    // the system declines, the table works the same.
    if (alignment >= HASH_PAGE_BYTES)
        madvise(clusters, bytes, MADV_HUGEPAGE);
#endif
    // A large calloc block is only mapped, not yet backed by memory: one
    // zero written into each page makes it real now, so the first search
    // after a new table does not pay for first touches inside its time
    volatile unsigned char* const bytes_of = reinterpret_cast<unsigned char*>(clusters);
    for (size_t at = 0; at < bytes; at += MEMORY_PAGE_BYTES)
        bytes_of[at] = 0;
}

void HashTable::release_hash() {
    std::free(raw_memory);
    raw_memory = nullptr;
    clusters = nullptr;
    cluster_count = 0;
    cluster_mask = 0;
    generation = 0;
}

int HashTable::hashfull() const {
    if (cluster_count == 0)
        return 0;
    int count = 0;
    for (int i = 0; i < HASHFULL_CLUSTERS; ++i)
        for (const HashEntry& e : clusters[i].entry)
            // an empty entry's generation bits are 0 too: count only held positions
            if (relaxed_load(e.key16) != 0 && (relaxed_load(e.gen_bound) & HASH_GENERATION_MASK) == generation)
                ++count;
    return count;
}

void HashTable::clear() {
    if (cluster_count == 0)
        return;
    std::memset(static_cast<void*>(clusters), 0, size_t(cluster_count) * HASH_CLUSTER_BYTES);
    generation = 0;
    print_info_string("Hash cleared.");
}
