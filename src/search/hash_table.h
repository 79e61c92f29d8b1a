// The shared transposition table. Until the search stores entries the
// table is sized (and reported) but holds no memory.
#pragma once

#include <cstdint>
#include <string>

struct HashTable {
    uint32_t cluster_count = 0;  // a power of two; 0 while no table exists
    uint32_t cluster_mask = 0;
    uint8_t generation = 0;

    // Megabytes 0 mean 2048; returns the megabytes in use.
    int set_hash_size(int megabytes, bool force);
    // Returns the megabytes in use; the table is rebuilt only when its
    // cluster count changes or force is set.
    int resize_hash(int megabytes, bool force);
    // Empties the table and reports it.
    void clear();
};

extern HashTable hash_table;

constexpr uint32_t HASH_CLUSTER_BYTES = 32;

// The table's image on disk.
void save_hash_file(const std::string& path);
void load_hash_file(const std::string& path);
