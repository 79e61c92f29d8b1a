#include "tablebases/probe.h"

#include <algorithm>
#include <cstring>

#include "base/output.h"

namespace {

constexpr uint8_t WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr uint8_t DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

Key bare_kings_key() { return zobrist_piece(WHITE, KING, 0) ^ zobrist_piece(BLACK, KING, 0); }

bool has_magic(const MappedView& view, const uint8_t (&magic)[4]) {
    return view.covers(0, 4) && std::memcmp(view.bytes, magic, 4) == 0;
}

// Squares of one kind, lowest first, into p from count on; false when they
// do not fit the n slots (a material key shared by other material).
bool collect(const Position& pos, int code, bool flip, int mirror, Square* p, int& count, int n) {
    Bitboard b = pos.pieces(Color((code >> 3) ^ flip), PieceType((code & 7) - 1));
    if (!b)
        return false;
    while (b) {
        if (count >= n)
            return false;
        p[count++] = Square(pop_lsb(b) ^ mirror);
    }
    return true;
}

// A table that failed to load is missing for the rest of this registration,
// in both colour orientations.
void forget_table(const WdlTable& table) {
    for (Key key : {table.header.key, table.header.swapped_key})
        for (TableKeySlot& slot : table_key_hash[key >> 54])
            if (slot.wdl_table == &table)
                slot.key.store(0, std::memory_order_release);
}

// Under tb_mutex.
bool load_wdl_table(WdlTable& table, const Position& pos) {
    const std::string name = tb_table_name(pos, first_colour(pos, table.header));
    std::string path;
    switch (map_table_file(name, tb_wdl_suffix, table.file_view, &path)) {
    case FILE_MISSING:
        print_info_string("Could not find " + name + tb_wdl_suffix);
        return false;
    case FILE_UNMAPPABLE:
        return false;
    case FILE_EMPTY:
    case FILE_MAPPED:
        break;
    }
    if (!has_magic(table.file_view, WDL_MAGIC) || !decode_wdl_header(table)) {
        print_info_string("Corrupted table " + path);
        release_wdl_table(table);
        return false;
    }
    return true;
}

}  // namespace

// The table side to probe (c) and whether the position's colours are
// flipped to match the table's own.
TableOrientation orientation_of(const Position& pos, const TableHeader& header) {
    const int stm = pos.side_to_move;
    const int side = header.symmetric ? 0 : pos.material_key() == header.key ? stm : stm ^ 1;
    return {side, side != stm};
}

// The name's first colour for the position: Black when its material is the
// table's with colours swapped.
Color first_colour(const Position& pos, const TableHeader& header) {
    return pos.material_key() != header.key ? BLACK : WHITE;
}

// The squares of pos in the index order of one stored side. In the pawn
// form the leading pawn picks the file sub-table, returned in file.
bool gather_squares(const Position& pos, const TableHeader& header, const SubTable* files, int side,
                    bool flip, Square* p, int& file) {
    const int n = header.piece_count;
    int count = 0;
    file = 0;
    if (!header.has_pawns) {
        const uint8_t* order = files[0].sides[side].piece_order;
        while (count < n)
            if (!collect(pos, order[count], flip, 0, p, count, n))
                return false;
        return true;
    }

    const int mirror = flip ? 56 : 0;
    const int lead = header.pawn_counts[0];
    if (!collect(pos, files[0].sides[0].piece_order[0], flip, mirror, p, count, lead) || count != lead)
        return false;
    for (int i = 1; i < lead; ++i)
        if (tb_lead_pawn_slot[p[i]] < tb_lead_pawn_slot[p[0]])
            std::swap(p[0], p[i]);
    file = tb_file_fold[file_of(p[0])];
    const uint8_t* order = files[file].sides[side].piece_order;
    while (count < n)
        if (!collect(pos, order[count], flip, mirror, p, count, n))
            return false;
    return true;
}

uint64_t index_of(const TableHeader& header, Square* p, const SideEncoding& side) {
    return header.has_pawns ? encode_pawn_index(header, p, side)
                            : encode_piece_index(header.piece_count, p, side, header.encoding_type);
}

std::unique_ptr<DtzTable> load_dtz_table(const WdlTable& wdl, const Position& pos) {
    auto table = std::make_unique<DtzTable>();
    table->header = wdl.header;
    const std::string name = tb_table_name(pos, first_colour(pos, wdl.header));
    std::string path;
    switch (map_table_file(name, tb_dtz_suffix, table->file_view, &path)) {
    case FILE_MISSING:  // a missing DTZ file is no news
    case FILE_UNMAPPABLE:
        return nullptr;
    case FILE_EMPTY:
    case FILE_MAPPED:
        break;
    }
    if (!has_magic(table->file_view, DTZ_MAGIC) || !decode_dtz_header(*table)) {
        print_info_string("Corrupted table " + path);
        free_dtz_table(table);
        return nullptr;
    }
    return table;
}

WdlScore probe_wdl_table(Position& pos, ProbeStatus* status) {
    const Key key = pos.material_key();
    if (key == bare_kings_key())
        return 0;
    // the tables hold no castling rights
    if (pos.state()->castling_rights)
        return fail_probe(status);
    TableKeySlot* slot = find_table_slot(key);
    if (!slot)
        return fail_probe(status);
    WdlTable& table = *slot->wdl_table;
    if (!table.loaded.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(tb_mutex);
        // another thread may have failed to load it meanwhile
        if (slot->key.load(std::memory_order_relaxed) != key)
            return fail_probe(status);
        if (!table.loaded.load(std::memory_order_relaxed)) {
            if (!load_wdl_table(table, pos)) {
                forget_table(table);
                return fail_probe(status);
            }
            table.loaded.store(true, std::memory_order_release);
        }
    }

    const TableHeader& header = table.header;
    const TableOrientation o = orientation_of(pos, header);
    Square p[TB_MAX_PIECES];
    int file;
    if (!gather_squares(pos, header, table.files, o.side, o.flip, p, file))
        return fail_probe(status);
    const SubTable& sub = table.files[file];
    const CompressedSection* section = sub.sections[o.side].get();
    const uint64_t index = index_of(header, p, sub.sides[o.side]);
    const int stored = section && index != TB_NO_INDEX ? decompress_value(*section, index) : -1;
    // a byte above 4 is no result at all
    if (stored < 0 || stored > 4)
        return fail_probe(status);
    return stored - 2;
}

