/*
 * Builds and empties the registry of WDL tables and the DTZ cache, all held in the globals below.
 * register_table turns a candidate name into per-side piece counts, derives the material key for
 * both colour orientations, checks room in the fixed arrays and in the key's hash bucket, then
 * fills an unloaded WdlTable record and adds its keys. find_table_slot is the lookup side: a
 * bucket is picked from the key's top bits and searched in order. clear_registry releases every
 * counted record and cache entry and zeroes all counts and slots, so registration can run again.
 */
#include "tablebases/registry.h"

#include "base/output.h"

WdlTable wdl_piece_tables[TB_PIECE_TABLE_LIMIT];
WdlTable wdl_pawn_tables[TB_PAWN_TABLE_LIMIT];
uint16_t wdl_piece_table_count = 0;
uint16_t wdl_pawn_table_count = 0;
TableKeySlot table_key_hash[TB_HASH_BUCKETS][TB_HASH_SLOTS];
DtzCacheSlot dtz_cache[DTZ_CACHE_SLOTS];
int tb_max_pieces = 0;
std::mutex tb_mutex;

namespace {

// Indexed by code, where code c stands for PieceType c - 1; index 0 is a space so that no real
// letter maps to code 0.
constexpr char CODE_LETTERS[] = " PNBRQK";

// Returns 0 for any letter other than the six piece letters, which makes register_table drop the
// whole name.
int code_of_letter(char letter) {
    for (int code = 1; code <= 6; ++code)
        if (CODE_LETTERS[code] == letter)
            return code;
    return 0;
}

// Shifting by 54 leaves the top ten bits, 0 to 1023, one per bucket of TB_HASH_BUCKETS.
int bucket_of(Key key) { return int(key >> 54); }

// Room for the key in its bucket, not yet taken.
bool bucket_has_room(Key key, int needed) {
    // register_table asks for 2 free slots when both of a table's keys fall in the same bucket.
    int free_slots = 0;
    for (const TableKeySlot& slot : table_key_hash[bucket_of(key)])
        free_slots += slot.wdl_table == nullptr;
    return free_slots >= needed;
}

// Takes the first empty slot and does nothing when the bucket is full, so callers must check
// bucket_has_room first.
void add_table_key(Key key, WdlTable* table) {
    for (TableKeySlot& slot : table_key_hash[bucket_of(key)])
        if (!slot.wdl_table) {
            slot.key.store(key, std::memory_order_relaxed);
            slot.wdl_table = table;
            return;
        }
}

}  // namespace

// Each k-th piece of a kind contributes its own zobrist value, so the key depends only on the
// counts. Example, KRvK: counts[6], counts[4] and counts[14] are 1, giving the king and rook of
// side 0 and the king of side 1; swap exchanges which colour each side is keyed as.
Key material_key_from_counts(const uint8_t counts[16], bool swap) {
    Key key = 0;
    for (int side = 0; side < 2; ++side)
        for (int code = 1; code <= 6; ++code)
            for (int k = 0; k < counts[8 * side + code]; ++k)
                key ^= zobrist_piece(Color(side ^ swap), PieceType(code - 1), k);
    return key;
}

// The loops mirror material_key_from_counts with side taken as colour, so a position's key equals
// a table's key when White holds the name's first side, and its swapped_key otherwise.
Key tb_material_key(const Position& pos, bool swap) {
    Key key = 0;
    for (Color c = WHITE; c <= BLACK; ++c)
        for (PieceType t = PAWN; t <= KING; ++t)
            for (int k = 0; k < pos.piece_count(c, t); ++k)
                key ^= zobrist_piece(Color(c ^ swap), t, k);
    return key;
}

// Letters go king first, then queen down to pawn. Example: White king and rook, Black king gives
// "KRvK" with first WHITE and "KvKR" with first BLACK.
std::string tb_table_name(const Position& pos, Color first) {
    std::string name;
    for (Color c : {first, Color(first ^ 1)}) {
        if (!name.empty())
            name += 'v';
        for (PieceType t : {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN})
            name.append(size_t(pos.piece_count(c, t)), CODE_LETTERS[t + 1]);
    }
    return name;
}

std::vector<std::string> candidate_table_names() {
    // pieces ranked Q > R > B N > P; index 0 is the highest, and "not above"
    // means an index at least as large
    static constexpr char RANKED[] = "QRBNP";
    // Every name puts the stronger or equal side first so that each signature appears once, with
    // up to four pieces besides the kings. In the two-against-two loop z starts at x and, when z
    // equals x, w starts at y: KQRvKQN is listed, KQNvKQR is not. Loops with more pieces on the
    // first side let the second side's piece range freely.
    std::vector<std::string> names;
    auto add = [&names](std::string first, std::string second) {
        names.push_back("K" + first + "vK" + second);
    };
    auto s = [](int i) { return std::string(1, RANKED[i]); };
    for (int x = 0; x < 5; ++x)
        add(s(x), "");
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            add(s(x), s(y));
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            add(s(x) + s(y), "");
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            for (int z = 0; z < 5; ++z)
                add(s(x) + s(y), s(z));
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            for (int z = y; z < 5; ++z)
                add(s(x) + s(y) + s(z), "");
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            for (int z = x; z < 5; ++z)
                for (int w = z == x ? y : z; w < 5; ++w)
                    add(s(x) + s(y), s(z) + s(w));
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            for (int z = y; z < 5; ++z)
                for (int w = 0; w < 5; ++w)
                    add(s(x) + s(y) + s(z), s(w));
    for (int x = 0; x < 5; ++x)
        for (int y = x; y < 5; ++y)
            for (int z = y; z < 5; ++z)
                for (int w = z; w < 5; ++w)
                    add(s(x) + s(y) + s(z) + s(w), "");
    return names;
}

void register_table(const std::string& name) {
    // existence is enough here; the DTZ file is looked for on first use
    if (!open_table_file(name, tb_wdl_suffix).file.is_open())
        return;

    // Letters before 'v' count for side 0 and the rest for side 1.
    TableHeader header;
    int side = 0;
    for (char letter : name) {
        if (letter == 'v') {
            side = 1;
            continue;
        }
        const int code = code_of_letter(letter);
        if (!code)
            return;
        ++header.counts[8 * side + code];
    }
    // key treats side 0 as White; swapped_key treats it as Black.
    header.key = material_key_from_counts(header.counts, false);
    header.swapped_key = material_key_from_counts(header.counts, true);

    const uint8_t pawns0 = header.counts[TB_PAWN_CODE], pawns1 = header.counts[8 + TB_PAWN_CODE];
    header.has_pawns = pawns0 + pawns1 > 0;
    // Symmetric means swapping colours leaves the key unchanged, as in KRvKR, and then one hash
    // slot is enough.
    header.symmetric = header.key == header.swapped_key;

    // Capacities: both arrays and the key's bucket are checked before the
    // table takes any room, and a table that does not fit stays unregistered.
    WdlTable* table;
    if (header.has_pawns) {
        if (wdl_pawn_table_count >= TB_PAWN_TABLE_LIMIT) {
            print_info_string("MaxTBPawn limit too low!");
            return;
        }
        table = &wdl_pawn_tables[wdl_pawn_table_count];
    } else {
        if (wdl_piece_table_count >= TB_PIECE_TABLE_LIMIT) {
            print_info_string("MaxTBPiece limit too low!.");
            return;
        }
        table = &wdl_piece_tables[wdl_piece_table_count];
    }
    const bool two_keys = !header.symmetric;
    // Two keys in one bucket need two free slots there; otherwise each bucket needs one.
    const bool same_bucket = two_keys && bucket_of(header.key) == bucket_of(header.swapped_key);
    if (!bucket_has_room(header.key, same_bucket ? 2 : 1) ||
        (two_keys && !bucket_has_room(header.swapped_key, 1))) {
        print_info_string("MaxHash too low!.");
        return;
    }

    // The total includes both kings.
    for (int i = 0; i < 16; ++i)
        header.piece_count = uint8_t(header.piece_count + header.counts[i]);
    if (header.has_pawns) {
        // The lead colour is the side with fewer pawns, but a side without pawns never leads and a
        // tie keeps side 0. Example: KPPvKP has pawns0 2 > pawns1 1, so exchange gives pawn_counts
        // {1, 2} and lead_colour 1; KvKP exchanges because pawns0 is 0.
        const bool exchange = pawns1 > 0 && (pawns0 == 0 || pawns0 > pawns1);
        header.pawn_counts[0] = exchange ? pawns1 : pawns0;
        header.pawn_counts[1] = exchange ? pawns0 : pawns1;
        header.lead_colour = exchange ? 1 : 0;
    } else {
        // Counts the kinds present exactly once, the two kings included: KRvK has 3, so
        // encoding_type 0; KRRvK has 2, so 2.
        int singles = 0;
        for (int i = 0; i < 16; ++i)
            singles += header.counts[i] == 1;
        header.encoding_type = singles >= 3 ? 0 : 2;
    }

    // The record at this index is reused across registrations, so whatever mapping and sections it
    // still holds are dropped before the new header goes in.
    release_wdl_table(*table);
    table->header = header;
    // Left unloaded so that the first probe maps the file and decodes it.
    table->loaded.store(false, std::memory_order_relaxed);
    if (header.has_pawns)
        ++wdl_pawn_table_count;
    else
        ++wdl_piece_table_count;
    if (tb_max_pieces < header.piece_count)
        tb_max_pieces = header.piece_count;

    // Both keys go in only after every capacity check passed, so add_table_key always finds a slot
    // here.
    add_table_key(header.key, table);
    if (two_keys)
        add_table_key(header.swapped_key, table);
}

TableKeySlot* find_table_slot(Key key) {
    if (!key)
        return nullptr;  // a cleared slot holds 0
    // The first slot whose key matches decides; a match whose table pointer is null yields null
    // without searching further.
    for (TableKeySlot& slot : table_key_hash[bucket_of(key)])
        if (slot.key.load(std::memory_order_acquire) == key)
            return slot.wdl_table ? &slot : nullptr;
    return nullptr;
}

void release_wdl_table(WdlTable& table) {
    unmap_table_file(table.file_view);
    // The header is kept so the record can be loaded again on its next use.
    for (SubTable& file : table.files)
        for (auto& section : file.sections)
            section.reset();
    table.loaded.store(false, std::memory_order_relaxed);
}

void free_dtz_table(std::unique_ptr<DtzTable>& table) {
    if (table)
        unmap_table_file(table->file_view);
    table.reset();
}

void clear_registry() {
    // Records are released before their counts are zeroed, since these loops stop at the counts.
    for (int i = 0; i < wdl_piece_table_count; ++i)
        release_wdl_table(wdl_piece_tables[i]);
    for (int i = 0; i < wdl_pawn_table_count; ++i)
        release_wdl_table(wdl_pawn_tables[i]);
    for (DtzCacheSlot& slot : dtz_cache) {
        free_dtz_table(slot.dtz_table);
        // Zeroed keys keep a later lookup from matching a freed cache entry.
        slot.stored_key = slot.swapped_key = 0;
    }
    wdl_piece_table_count = wdl_pawn_table_count = 0;
    tb_max_pieces = 0;
    for (auto& bucket : table_key_hash)
        for (TableKeySlot& slot : bucket) {
            slot.key.store(0, std::memory_order_relaxed);
            slot.wdl_table = nullptr;
        }
}
