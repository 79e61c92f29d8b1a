// The registry of Syzygy tables: one WdlTable per material signature whose
// WDL file exists, found by material key, and the cache of loaded DTZ
// tables. Tables are registered unloaded; their files are mapped and their
// headers decoded on first use (probe.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/position.h"
#include "tablebases/decoding.h"
#include "tablebases/mapping.h"

constexpr int TB_PIECE_TABLE_LIMIT = 254;
constexpr int TB_PAWN_TABLE_LIMIT = 256;
constexpr int TB_HASH_BUCKETS = 1024;
constexpr int TB_HASH_SLOTS = 6;
constexpr int DTZ_CACHE_SLOTS = 64;

struct WdlTable {
    MappedView file_view;
    TableHeader header;
    // set last, with release order, once the header is decoded
    std::atomic<bool> loaded{false};
    SubTable files[4];
};

struct DtzTable {
    MappedView file_view;
    TableHeader header;
    SubTable files[4];
    uint8_t dtz_flags[4] = {};
    // sub-maps of the value map by result class, as offsets from value_map
    uint16_t map_offsets[4][4] = {};
    uint8_t map_lengths[4][4] = {};
    uint64_t value_map = 0;  // file offset
};

// The key is atomic because a failed load clears it while other threads
// search the bucket; the table pointer only changes during registration.
struct TableKeySlot {
    std::atomic<Key> key{0};
    WdlTable* wdl_table = nullptr;
};

struct DtzCacheSlot {
    Key stored_key = 0;
    Key swapped_key = 0;
    std::unique_ptr<DtzTable> dtz_table;  // null: empty, or the table could not be loaded
};

extern WdlTable wdl_piece_tables[TB_PIECE_TABLE_LIMIT];
extern WdlTable wdl_pawn_tables[TB_PAWN_TABLE_LIMIT];
extern uint16_t wdl_piece_table_count;
extern uint16_t wdl_pawn_table_count;
extern TableKeySlot table_key_hash[TB_HASH_BUCKETS][TB_HASH_SLOTS];
extern DtzCacheSlot dtz_cache[DTZ_CACHE_SLOTS];
extern int tb_max_pieces;
extern std::mutex tb_mutex;

inline const std::string tb_wdl_suffix = ".rtbw";
inline const std::string tb_dtz_suffix = ".rtbz";

// Keys by piece counts indexed 8 * side + code (side 0 is the name's first
// side), the same scheme as the position's material key.
Key material_key_from_counts(const uint8_t counts[16], bool swap);
Key tb_material_key(const Position& pos, bool swap);
std::string tb_table_name(const Position& pos, Color first);

// The 510 candidate names in registration order.
std::vector<std::string> candidate_table_names();

// Registers name when its WDL file exists in one of tb_paths.
void register_table(const std::string& name);
// The slot of key, or null. Slots of a table that failed to load are cleared.
TableKeySlot* find_table_slot(Key key);

// Drops the mapping and the decoded sections; the record stays registered.
void release_wdl_table(WdlTable& table);
void free_dtz_table(std::unique_ptr<DtzTable>& table);

// Empties the registry and the DTZ cache.
void clear_registry();
