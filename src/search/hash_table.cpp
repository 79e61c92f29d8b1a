// SHIM (local only)
#include "search/hash_table.h"
#include <iostream>
#include <cstring>
#include "base/output.h"
HashTable hash_table;
int HashTable::set_hash_size(int mb, bool force) { if (mb == 0) mb = 2048; return resize_hash(mb, force); }
int HashTable::resize_hash(int mb, bool force) {
    uint32_t n = mb < 4 ? 1u << 17 : mb > 2048 ? 1u << 26 : 1u << 17;
    if (mb >= 4 && mb <= 2048) while (uint64_t(n) * 2 <= uint64_t(mb) * 32768) n *= 2;
    if (n == cluster_count && !force) return int(uint64_t(n) * 32 >> 20);
    clusters.assign(n, HashCluster{}); cluster_count = n; cluster_mask = n - 1; generation = 0;
    std::cout << LOCK_OUTPUT << "info string Hash " << (uint64_t(n) * 32 >> 20) << " MB" << std::endl << UNLOCK_OUTPUT;
    return int(uint64_t(n) * 32 >> 20);
}
void HashTable::clear() { std::memset((void*)clusters.data(), 0, clusters.size() * 32); generation = 0;
    std::cout << LOCK_OUTPUT << "info string Hash cleared." << std::endl << UNLOCK_OUTPUT; }
HashEntry* HashTable::probe_hash(Key key, bool& found) {
    HashEntry* e = clusters[uint32_t(key) & cluster_mask].entry; uint16_t k = key >> 48;
    for (int i = 0; i < 3; ++i) {
        if (e[i].key16 == 0 || e[i].key16 == k) { found = e[i].key16 == k;
            if (found && (e[i].gen_bound & 0xFC) != generation) e[i].gen_bound = generation | (e[i].gen_bound & 3);
            return &e[i]; }
    }
    HashEntry* victim = e;
    auto worth = [&](const HashEntry& x) { return x.depth + 2 * ((x.gen_bound & 3) == 3) - 8 * (((generation - x.gen_bound + 259) & 0xFC) / 4); };
    for (int i = 1; i < 3; ++i) if (worth(e[i]) < worth(*victim)) victim = &e[i];
    found = false; return victim;
}
void HashEntry::save_entry(Key key, Value v, HashBound b, Depth d, Move m, Value ev) {
    uint16_t k = key >> 48;
    if (m != NO_MOVE || key16 != k) move = m;
    if (key16 != k || d >= depth - 1 || b == HASH_EXACT) { key16 = k; value = int16_t(v); eval = int16_t(ev); gen_bound = hash_table.generation | b; depth = int8_t(d); }
}
int HashTable::hashfull() const { int c = 0; for (int i = 0; i < 333; ++i) for (auto& e : clusters[i].entry) if (e.key16 && (e.gen_bound & 0xFC) == generation) ++c; return c; }
void save_hash_file(const std::string&) {}
void load_hash_file(const std::string&) {}
