// SHIM (local only)
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "board/types.h"
enum HashBound : uint8_t { HASH_NO_BOUND = 0, HASH_UPPER = 1, HASH_LOWER = 2, HASH_EXACT = 3 };
struct HashData { Move move; Value value; Value eval; Depth depth; HashBound bound; };
struct HashEntry {
    uint16_t key16; Move move; int16_t value; int16_t eval; int8_t depth; uint8_t gen_bound;
    HashData read() const { return {move, value, eval, depth, HashBound(gen_bound & 3)}; }
    uint16_t read_key16() const { return key16; }
    void save_entry(Key key, Value v, HashBound b, Depth d, Move m, Value ev);
} __attribute__((packed));
struct HashCluster { HashEntry entry[3]; char pad[2]; };
struct HashTable {
    std::vector<HashCluster> clusters;
    uint32_t cluster_count = 0, cluster_mask = 0;
    uint8_t generation = 0;
    int set_hash_size(int megabytes, bool force);
    int resize_hash(int megabytes, bool force);
    void clear();
    HashEntry* probe_hash(Key key, bool& found);
    const void* cluster_of(Key key) const { return &clusters[uint32_t(key) & cluster_mask]; }
    void new_search(int game_ply) { generation = uint8_t((4 * game_ply + 4) & 0xFF); }
    int hashfull() const;
};
extern HashTable hash_table;
inline Value value_to_hash(Value v, int ply) { return v > MATE_BOUND ? v + ply : v < -MATE_BOUND ? v - ply : v; }
inline Value value_from_hash(Value v, int ply) { return v == NO_VALUE ? v : v > MATE_BOUND ? v - ply : v < -MATE_BOUND ? v + ply : v; }
void save_hash_file(const std::string& path);
void load_hash_file(const std::string& path);
