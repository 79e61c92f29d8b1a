// The contents of a Syzygy table file: its header, the index of a position
// from its piece squares, and the decompression of the one byte stored at
// an index. Everything read from a file is checked before use; a header
// that does not hold together is reported as a corrupted table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/types.h"
#include "tablebases/mapping.h"

constexpr int TB_MAX_PIECES = 6;
constexpr uint64_t TB_NO_INDEX = ~uint64_t(0);

// Piece codes of the files: bits 0-2 the type (pawn 1 ... king 6), bit 3
// the table's second colour.
constexpr int tb_code_of(int table_colour, PieceType t) { return table_colour * 8 + t + 1; }
constexpr int TB_PAWN_CODE = 1;

// Flags of a DTZ section: the side to move the file stores (0 or 1), a value
// map, and wins or losses stored in plies rather than halved.
constexpr uint8_t DTZ_STORED_SIDE = 1;
constexpr uint8_t DTZ_VALUE_MAP = 2;
constexpr uint8_t DTZ_WINS_IN_PLIES = 4;
constexpr uint8_t DTZ_LOSSES_IN_PLIES = 8;

// Square tables of the index computation. Where the pawn tables speak of
// ranks 2 to 7, the ranks count from 1 (a pawn's rank - 2 is 0 on its
// second rank): this is the reading under which the real files decode.
extern const std::array<uint8_t, 64> tb_lead_pawn_slot;
extern const std::array<uint8_t, 24> tb_lead_pawn_square;
extern const std::array<uint8_t, 64> tb_pawn_order;
extern const std::array<uint8_t, 8> tb_file_fold;
extern const std::array<int8_t, 64> tb_diagonal_side;
extern const std::array<uint8_t, 64> tb_diagonal_mirror;
extern const std::array<uint8_t, 64> tb_triangle_index;
extern const std::array<uint8_t, 64> tb_diagonal_index;
extern const std::array<uint8_t, 64> tb_lower_index;
extern const std::array<std::array<int16_t, 64>, 10> tb_king_pair_index;
extern const std::array<uint64_t, 3> tb_lead_group_size;
// tb_binomial[k][n] = C(n, k + 1)
extern const std::array<std::array<uint64_t, 64>, 5> tb_binomial;
extern const std::array<std::array<uint64_t, 24>, 5> tb_pawn_index;
extern const std::array<std::array<uint64_t, 4>, 5> tb_pawn_factor;

// Index parameters of one stored side of one sub-table: the piece codes in
// index order, the size of each group at its first index (0 elsewhere),
// each group's factor, and the number of index values.
struct SideEncoding {
    uint8_t piece_order[TB_MAX_PIECES] = {};
    uint8_t group_sizes[TB_MAX_PIECES] = {};
    uint64_t factors[TB_MAX_PIECES] = {};
    uint64_t size = 0;
};

// One stored side's values, Huffman-coded in blocks.
//   index table: per 2^idx_bits values, a 32-bit block number and a 16-bit
//                offset of the value in the middle of the span
//   size table:  per block, its value count - 1 (16 bits)
//   data:        blocks of 2^block_size bytes, read as big-endian words
// The offsets of the tables are file offsets into the view; offsets and base
// are indexed by the code length itself.
struct CompressedSection {
    const MappedView* view = nullptr;
    bool constant = false;
    uint8_t constant_value = 0;
    int block_size = 0;
    int idx_bits = 0;
    int min_len = 0;
    int max_len = 0;
    int symbol_count = 0;
    uint32_t real_blocks = 0;
    uint64_t size_entries = 0;
    uint64_t index_entries = 0;
    uint64_t index_table = 0;
    uint64_t size_table = 0;
    uint64_t data = 0;
    uint64_t symbol_pairs = 0;
    uint16_t offsets[33] = {};
    uint64_t base[33] = {};
    std::vector<uint8_t> symbol_lengths;
};

// The whole table in the piece form, one file of the leading pawn (a to d)
// in the pawn form. A DTZ file stores one side, kept in sides[0].
struct SubTable {
    SideEncoding sides[2];
    std::unique_ptr<CompressedSection> sections[2];
};

// What registration knows of a signature, shared by its WDL and DTZ tables.
struct TableHeader {
    Key key = 0;              // the first side of the name as White
    Key swapped_key = 0;      // the first side as Black
    uint8_t counts[16] = {};  // by piece code, in the table's own colours
    uint8_t piece_count = 0;
    bool symmetric = false;
    bool has_pawns = false;
    uint8_t encoding_type = 0;    // piece form: 0, or 2 when only the kings are single
    uint8_t pawn_counts[2] = {};  // pawn form: the leading colour's pawns, then the other's
    uint8_t lead_colour = 0;      // pawn form: the table colour that leads
};

struct WdlTable;
struct DtzTable;

// Both need the file mapped and the magic checked; false means corrupt.
bool decode_wdl_header(WdlTable& table);
bool decode_dtz_header(DtzTable& table);

// Factors and table size of one side; false when the order does not fit
// the groups.
bool compute_piece_factors(SideEncoding& side, int piece_count, int order, int encoding_type);
bool compute_pawn_factors(SideEncoding& side, int piece_count, int order, int order2, int file);

// Indices of the squares in p (reordered on the way); TB_NO_INDEX when the
// squares cannot be indexed (a placement no legal position has).
uint64_t encode_piece_index(int piece_count, Square* p, const SideEncoding& side, int encoding_type);
uint64_t encode_pawn_index(const TableHeader& header, Square* p, const SideEncoding& side);

// The stored byte at index, or -1 when the data leads outside the section.
int decompress_value(const CompressedSection& section, uint64_t index);

// The distance of a stored DTZ byte of file sub-table f for a position of
// WDL result wdl, or -1 when the value map has no such entry.
int dtz_value_of_byte(const DtzTable& table, int f, int byte, int wdl);
