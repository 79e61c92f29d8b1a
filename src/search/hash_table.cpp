#include "search/hash_table.h"

#include <iostream>

#include "base/output.h"

HashTable hash_table;

int HashTable::set_hash_size(int megabytes, bool force) {
    if (megabytes == 0)
        megabytes = 2048;
    return resize_hash(megabytes, force);
}

int HashTable::resize_hash(int megabytes, bool force) {
    uint32_t clusters;
    if (megabytes < 4)
        clusters = 1u << 17;
    else if (megabytes > 2048)
        clusters = 1u << 26;
    else {
        const uint64_t wanted = uint64_t(megabytes) * (1u << 20) / HASH_CLUSTER_BYTES;
        clusters = 1u << 17;
        while (uint64_t(clusters) * 2 <= wanted)
            clusters *= 2;
    }
    const int in_use = int(uint64_t(clusters) * HASH_CLUSTER_BYTES >> 20);
    if (clusters == cluster_count && !force)
        return in_use;
    cluster_count = clusters;
    cluster_mask = clusters - 1;
    generation = 0;
    std::cout << LOCK_OUTPUT << "info string Hash " << in_use << " MB" << std::endl << UNLOCK_OUTPUT;
    return in_use;
}

void HashTable::clear() {
    if (cluster_count == 0)
        return;
    generation = 0;
    std::cout << LOCK_OUTPUT << "info string Hash cleared." << std::endl << UNLOCK_OUTPUT;
}

void save_hash_file(const std::string& path) {
    // the table holds no entries to save yet
    (void)path;
}

void load_hash_file(const std::string& path) {
    // the table holds no entries to load into yet
    (void)path;
}
