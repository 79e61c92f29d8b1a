#include "tablebases/decoding.h"

#include <algorithm>
#include <utility>

#include "tablebases/registry.h"

// Square tables. Files and ranks count from 0 here (a1 = 0); the pawn
// tables' "rank - 2" of ranks 2 to 7 is rank_of - 1.

namespace {

// a file (or a rank) counted from the nearer edge
constexpr int fold(int file) { return file < 4 ? file : 7 - file; }

constexpr uint64_t binomial(int n, int k) {
    if (n < k || k < 0)
        return 0;
    uint64_t product = 1, divisor = 1;
    for (int i = 0; i < k; ++i) {
        product *= uint64_t(n - i);
        divisor *= uint64_t(i + 1);
    }
    return product / divisor;
}

constexpr std::array<uint8_t, 64> build_lead_pawn_slot() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        if (rank_of(s) >= 1 && rank_of(s) <= 6)
            t[s] = uint8_t(6 * fold(file_of(s)) + rank_of(s) - 1);
    return t;
}

constexpr std::array<uint8_t, 24> build_lead_pawn_square() {
    std::array<uint8_t, 24> t{};
    for (int slot = 0; slot < 24; ++slot)
        t[slot] = make_square(slot / 6, slot % 6 + 1);
    return t;
}

constexpr std::array<uint8_t, 64> build_pawn_order() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        if (rank_of(s) >= 1 && rank_of(s) <= 6)
            t[s] = uint8_t(47 - 12 * fold(file_of(s)) - 2 * (rank_of(s) - 1) - (file_of(s) >= 4 ? 1 : 0));
    return t;
}

constexpr std::array<uint8_t, 8> build_file_fold() {
    std::array<uint8_t, 8> t{};
    for (int file = 0; file < 8; ++file)
        t[file] = uint8_t(fold(file));
    return t;
}

constexpr std::array<int8_t, 64> build_diagonal_side() {
    std::array<int8_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        t[s] = int8_t(rank_of(s) > file_of(s) ? 1 : rank_of(s) < file_of(s) ? -1 : 0);
    return t;
}

constexpr std::array<uint8_t, 64> build_diagonal_mirror() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        t[s] = make_square(rank_of(s), file_of(s));
    return t;
}

constexpr std::array<uint8_t, 64> build_triangle_index() {
    // numbering of the a1-d1-d4 triangle by (file, rank)
    constexpr int NUMBER[4][4] = {
        {6, -1, -1, -1},  // a1
        {0, 7, -1, -1},   // b1 b2
        {1, 3, 8, -1},    // c1 c2 c3
        {2, 4, 5, 9},     // d1 d2 d3 d4
    };
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s) {
        int f = fold(file_of(s)), r = fold(rank_of(s));
        if (r > f)
            std::swap(f, r);
        t[s] = uint8_t(NUMBER[f][r]);
    }
    return t;
}

constexpr std::array<uint8_t, 64> build_diagonal_index() {
    std::array<uint8_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        if (file_of(s) == rank_of(s))
            t[s] = uint8_t(rank_of(s));
        else if (file_of(s) + rank_of(s) == 7)
            t[s] = uint8_t(8 + rank_of(s));
    return t;
}

constexpr std::array<uint8_t, 64> build_lower_index() {
    std::array<uint8_t, 64> t{};
    int next = 0;
    for (int s = 0; s < 64; ++s)
        if (file_of(s) > rank_of(s))
            t[s] = uint8_t(next++);
        else if (file_of(s) == rank_of(s))
            t[s] = uint8_t(28 + rank_of(s));
    for (int s = 0; s < 64; ++s)
        if (file_of(s) < rank_of(s))
            t[s] = t[make_square(rank_of(s), file_of(s))];
    return t;
}

// Pieces in the leading group of the piece form: three single pieces, or
// the two kings when only they are single (type 2).
constexpr int lead_pieces(int encoding_type) { return encoding_type == 0 ? 3 : 2; }

constexpr bool near_or_same(int a, int b) {
    const int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

constexpr std::array<std::array<int16_t, 64>, 10> build_king_pair_index() {
    // the first king's square for each triangle number
    constexpr int FIRST_KING[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    std::array<std::array<int16_t, 64>, 10> t{};
    for (auto& row : t)
        row.fill(-1);
    int next = 0;
    for (int tri = 0; tri < 10; ++tri)
        for (int s = 0; s < 64; ++s) {
            if (near_or_same(FIRST_KING[tri], s))
                continue;
            if (tri >= 6 && !(file_of(s) > rank_of(s)))
                continue;
            t[tri][s] = int16_t(next++);
        }
    for (int tri = 6; tri < 10; ++tri)
        for (int s = 0; s < 64; ++s)
            if (file_of(s) == rank_of(s) && !near_or_same(FIRST_KING[tri], s))
                t[tri][s] = int16_t(next++);
    return t;
}

constexpr int count_king_pairs() {
    int count = 0;
    for (const auto& row : build_king_pair_index())
        for (int16_t n : row)
            count += n >= 0;
    return count;
}

// Leading indices of the piece form, by encoding type. Three single pieces
// (type 0) are numbered by how many of them, from the first, stand on the
// a1-h8 diagonal: each case begins where the one before ends.
constexpr int LEAD_FIRST_ON_DIAGONAL = 6 * 63 * 62;
constexpr int LEAD_TWO_ON_DIAGONAL = LEAD_FIRST_ON_DIAGONAL + 4 * 28 * 62;
constexpr int LEAD_ALL_ON_DIAGONAL = LEAD_TWO_ON_DIAGONAL + 4 * 7 * 28;
constexpr int THREE_PIECE_LEADS = LEAD_ALL_ON_DIAGONAL + 4 * 7 * 6;
constexpr int TYPE_1_LEADS = 28056;  // no file uses type 1
constexpr int KING_PAIR_LEADS = count_king_pairs();

constexpr std::array<std::array<uint64_t, 64>, 5> build_binomial() {
    std::array<std::array<uint64_t, 64>, 5> t{};
    for (int k = 0; k < 5; ++k)
        for (int n = 0; n < 64; ++n)
            t[k][n] = binomial(n, k + 1);
    return t;
}

constexpr uint64_t lead_weight(int k, int slot) {
    return k == 0 ? 1 : binomial(build_pawn_order()[build_lead_pawn_square()[slot]], k);
}

constexpr std::array<std::array<uint64_t, 24>, 5> build_pawn_index() {
    std::array<std::array<uint64_t, 24>, 5> t{};
    for (int k = 0; k < 5; ++k)
        for (int file = 0; file < 4; ++file) {
            uint64_t sum = 0;
            for (int i = 0; i < 6; ++i) {
                t[k][6 * file + i] = sum;
                sum += lead_weight(k, 6 * file + i);
            }
        }
    return t;
}

constexpr std::array<std::array<uint64_t, 4>, 5> build_pawn_factor() {
    std::array<std::array<uint64_t, 4>, 5> t{};
    for (int k = 0; k < 5; ++k)
        for (int file = 0; file < 4; ++file)
            for (int i = 0; i < 6; ++i)
                t[k][file] += lead_weight(k, 6 * file + i);
    return t;
}

}  // namespace

const std::array<uint8_t, 64> tb_lead_pawn_slot = build_lead_pawn_slot();
const std::array<uint8_t, 24> tb_lead_pawn_square = build_lead_pawn_square();
const std::array<uint8_t, 64> tb_pawn_order = build_pawn_order();
const std::array<uint8_t, 8> tb_file_fold = build_file_fold();
const std::array<int8_t, 64> tb_diagonal_side = build_diagonal_side();
const std::array<uint8_t, 64> tb_diagonal_mirror = build_diagonal_mirror();
const std::array<uint8_t, 64> tb_triangle_index = build_triangle_index();
const std::array<uint8_t, 64> tb_diagonal_index = build_diagonal_index();
const std::array<uint8_t, 64> tb_lower_index = build_lower_index();
const std::array<std::array<int16_t, 64>, 10> tb_king_pair_index = build_king_pair_index();
const std::array<uint64_t, 3> tb_lead_group_size = {THREE_PIECE_LEADS, TYPE_1_LEADS, KING_PAIR_LEADS};
const std::array<std::array<uint64_t, 64>, 5> tb_binomial = build_binomial();
const std::array<std::array<uint64_t, 24>, 5> tb_pawn_index = build_pawn_index();
const std::array<std::array<uint64_t, 4>, 5> tb_pawn_factor = build_pawn_factor();

// Header decoding

namespace {

// After the magic: the flags byte, then the piece-order records.
constexpr uint64_t FILE_FLAGS_AT = 4;
constexpr uint64_t PIECE_ORDERS_AT = 5;

// Flags of a file: both sides to move stored (WDL only), and one sub-table
// per file of the leading pawn. The high nibble (the piece count) is not
// needed.
constexpr uint8_t FILE_BOTH_SIDES = 1;
constexpr uint8_t FILE_PER_PAWN_FILE = 2;
// The section flag shared by both files: every index has one value.
constexpr uint8_t SECTION_CONSTANT = 0x80;

// The order of a group that a side does not have.
constexpr int NO_GROUP_ORDER = 15;
// Pawns stand on ranks 2 to 7: 48 squares from a2 on.
constexpr int PAWN_SQUARES = 48;
constexpr int FIRST_PAWN_SQUARE = 8;

// A position in the file that refuses to move past the end of the mapping.
struct FileCursor {
    const MappedView& view;
    uint64_t pos;
    bool ok = true;

    bool advance(uint64_t length) {
        if (!ok || !view.covers(pos, length))
            return ok = false;
        pos += length;
        return true;
    }
    void align(uint64_t alignment) {
        const uint64_t rounded = (pos + alignment - 1) / alignment * alignment;
        if (rounded > view.size)
            ok = false;
        else
            pos = rounded;
    }
};

uint64_t group_choices(int free_squares, int group) {
    return free_squares >= 0 && free_squares < 64 ? binomial(free_squares, group) : 0;
}

// The piece codes of one side must name the table's material exactly, each
// kind as one run, so that collecting a position's squares kind by kind
// fills every slot once. In the pawn form the leading pawns come first and
// the other colour's pawns next.
bool valid_piece_order(const TableHeader& header, const uint8_t* order) {
    bool seen[16] = {};
    int i = 0;
    while (i < header.piece_count) {
        const int code = order[i];
        const int type = code & 7;
        if (type == 0 || type == 7 || seen[code])
            return false;
        const int run = header.counts[code];
        if (run == 0 || i + run > header.piece_count)
            return false;
        for (int j = i; j < i + run; ++j)
            if (order[j] != code)
                return false;
        seen[code] = true;
        i += run;
    }
    if (header.has_pawns) {
        const int lead = header.pawn_counts[0];
        if (order[0] != tb_code_of(header.lead_colour, PAWN))
            return false;
        if (header.pawn_counts[1] && order[lead] != tb_code_of(header.lead_colour ^ 1, PAWN))
            return false;
    }
    return true;
}

// The groups of one side: the leading group (lead pieces), in the pawn form
// the other colour's pawns next (second pieces, 0 when it has none), then
// one group per run of equal piece codes.
void set_group_sizes(SideEncoding& side, int piece_count, int lead, int second) {
    std::fill(std::begin(side.group_sizes), std::end(side.group_sizes), 0);
    side.group_sizes[0] = uint8_t(lead);
    if (second)
        side.group_sizes[lead] = uint8_t(second);
    for (int i = lead + second; i < piece_count;) {
        int run = 1;
        while (i + run < piece_count && side.piece_order[i + run] == side.piece_order[i])
            ++run;
        side.group_sizes[i] = uint8_t(run);
        i += run;
    }
}

void set_piece_group_sizes(SideEncoding& side, int piece_count, int encoding_type) {
    set_group_sizes(side, piece_count, lead_pieces(encoding_type), 0);
}

void set_pawn_group_sizes(SideEncoding& side, const TableHeader& header) {
    set_group_sizes(side, header.piece_count, header.pawn_counts[0], header.pawn_counts[1]);
}

// The factors of the groups, taken in the order the file gives: the leading
// group at step order with lead_choices placements, in the pawn form the
// other colour's pawns at step order2 with second_choices placements
// (NO_GROUP_ORDER when there are none), and every other group among the
// squares the groups before it leave free. False when the order does not
// fit the groups.
bool compute_factors(SideEncoding& side, int piece_count, int order, uint64_t lead_choices, int order2,
                     uint64_t second_choices) {
    const int lead = side.group_sizes[0];
    int i = lead + (order2 < NO_GROUP_ORDER ? side.group_sizes[lead] : 0);
    int free_squares = 64 - i;
    uint64_t f = 1;
    bool lead_placed = false, second_placed = order2 >= NO_GROUP_ORDER;
    for (int k = 0; i < piece_count || k == order || k == order2; ++k) {
        if (k == order) {
            side.factors[0] = f;
            f *= lead_choices;
            lead_placed = true;
        } else if (k == order2) {
            side.factors[lead] = f;
            f *= second_choices;
            second_placed = true;
        } else {
            const int g = side.group_sizes[i];
            if (g == 0)
                return false;
            side.factors[i] = f;
            f *= group_choices(free_squares, g);
            free_squares -= g;
            i += g;
        }
    }
    side.size = f;
    return lead_placed && second_placed && f > 0;
}

}  // namespace

bool compute_piece_factors(SideEncoding& side, int piece_count, int order, int encoding_type) {
    return compute_factors(side, piece_count, order, tb_lead_group_size[encoding_type], NO_GROUP_ORDER, 0);
}

bool compute_pawn_factors(SideEncoding& side, int piece_count, int order, int order2, int file) {
    const int lead = side.group_sizes[0];
    return compute_factors(side, piece_count, order, tb_pawn_factor[lead - 1][file], order2,
                           group_choices(PAWN_SQUARES - lead, side.group_sizes[lead]));
}

namespace {

// A symbol of a section: two 12-bit halves in three bytes, the left half
// in the first byte and the low nibble of the second. A right half of
// LITERAL_MARK makes a literal; otherwise the symbol stands for its left
// symbol's expansion followed by its right symbol's.
constexpr int LITERAL_MARK = 4095;

struct SymbolPair {
    int left;
    int right;
};

SymbolPair symbol_pair(const CompressedSection& section, int sym) {
    const MappedView& v = *section.view;
    const uint64_t p = section.symbol_pairs + 3 * uint64_t(sym);
    const int b0 = v.read_u8(p), b1 = v.read_u8(p + 1), b2 = v.read_u8(p + 2);
    return {b0 | (b1 & 0x0F) << 8, (b1 >> 4) | b2 << 4};
}

// Reads one section header at the cursor; null when it does not hold
// together. The sizes of its three tables are returned for the layout.
std::unique_ptr<CompressedSection> read_section_header(FileCursor& at, uint64_t table_size, bool is_wdl,
                                                       uint8_t& flags, uint64_t sizes[3]) {
    const MappedView& v = at.view;
    const uint64_t h0 = at.pos;
    sizes[0] = sizes[1] = sizes[2] = 0;
    if (!v.covers(h0, 2))
        return nullptr;
    flags = v.read_u8(h0);
    auto section = std::make_unique<CompressedSection>();
    section->view = &v;

    if (flags & SECTION_CONSTANT) {
        section->constant = true;
        section->constant_value = is_wdl ? v.read_u8(h0 + 1) : 0;
        at.advance(2);
        return section;
    }

    if (!v.covers(h0, 12) || table_size == 0)
        return nullptr;
    section->block_size = v.read_u8(h0 + 1);
    section->idx_bits = v.read_u8(h0 + 2);
    const uint32_t extra_blocks = v.read_u8(h0 + 3);
    section->real_blocks = v.read_le32(h0 + 4);
    section->max_len = v.read_u8(h0 + 8);
    section->min_len = v.read_u8(h0 + 9);
    // code lengths must fit the 64-bit window with 32 bits to spare; the
    // index span and the block size must keep every offset in 64 bits
    if (section->min_len < 1 || section->max_len < section->min_len || section->max_len > 32 ||
        section->idx_bits < 1 || section->idx_bits > 31 || section->block_size > 31 || section->real_blocks == 0)
        return nullptr;

    const int h = section->max_len - section->min_len;
    if (!v.covers(h0, 14 + 2 * uint64_t(h)))
        return nullptr;
    for (int len = section->min_len; len <= section->max_len; ++len)
        section->offsets[len] = v.read_le16(h0 + 10 + 2 * uint64_t(len - section->min_len));
    const int symbols = v.read_le16(h0 + 12 + 2 * uint64_t(h));
    section->symbol_count = symbols;
    section->symbol_pairs = h0 + 14 + 2 * uint64_t(h);
    // every symbol's number fits a half of a pair and differs from the mark
    if (symbols < 1 || symbols > LITERAL_MARK || !v.covers(section->symbol_pairs, 3 * uint64_t(symbols)))
        return nullptr;
    at.pos = section->symbol_pairs;
    if (!at.advance(3 * uint64_t(symbols) + (symbols & 1)))
        return nullptr;

    // Symbol lengths, without recursion: a symbol is pushed until both its
    // halves are known. A symbol met again while in progress is a cycle.
    enum : uint8_t { UNSEEN, IN_PROGRESS, DONE };
    std::vector<uint8_t> state(size_t(symbols), UNSEEN);
    section->symbol_lengths.assign(size_t(symbols), 0);
    std::vector<int> stack;
    for (int root = 0; root < symbols; ++root) {
        if (state[root] == DONE)
            continue;
        stack.push_back(root);
        state[root] = IN_PROGRESS;
        while (!stack.empty()) {
            const int sym = stack.back();
            const auto [left, right] = symbol_pair(*section, sym);
            if (right == LITERAL_MARK) {
                section->symbol_lengths[sym] = 0;
                state[sym] = DONE;
                stack.pop_back();
                continue;
            }
            if (left >= symbols || right >= symbols)
                return nullptr;
            bool pushed = false;
            for (int child : {left, right}) {
                if (state[child] == IN_PROGRESS)
                    return nullptr;
                if (state[child] == UNSEEN) {
                    state[child] = IN_PROGRESS;
                    stack.push_back(child);
                    pushed = true;
                    break;
                }
            }
            if (pushed)
                continue;
            const int length = section->symbol_lengths[left] + section->symbol_lengths[right] + 1;
            if (length > 255)
                return nullptr;
            section->symbol_lengths[sym] = uint8_t(length);
            state[sym] = DONE;
            stack.pop_back();
        }
    }

    // Bases of the canonical code, left-aligned in 64 bits.
    section->base[section->max_len] = 0;
    for (int len = section->max_len - 1; len >= section->min_len; --len)
        section->base[len] =
            (section->base[len + 1] + section->offsets[len] - uint64_t(section->offsets[len + 1])) / 2;
    for (int len = section->min_len; len <= section->max_len; ++len)
        section->base[len] <<= 64 - len;

    section->index_entries = ((table_size - 1) >> section->idx_bits) + 1;
    section->size_entries = uint64_t(section->real_blocks) + extra_blocks;
    sizes[0] = 6 * section->index_entries;
    sizes[1] = 2 * section->size_entries;
    sizes[2] = uint64_t(section->real_blocks) << section->block_size;
    return section;
}

// A section read from its header, with its flags byte and the byte sizes of
// its index table, size table and data.
struct SectionLayout {
    CompressedSection* section;
    uint8_t flags;
    uint64_t sizes[3];
};

// Index tables, then size tables, then the 64-byte aligned data of every
// section, in section order.
bool place_tables(FileCursor& at, const std::vector<SectionLayout>& sections) {
    for (const SectionLayout& s : sections) {
        s.section->index_table = at.pos;
        at.advance(s.sizes[0]);
    }
    for (const SectionLayout& s : sections) {
        s.section->size_table = at.pos;
        at.advance(s.sizes[1]);
    }
    for (const SectionLayout& s : sections) {
        // a constant section has no data, so it needs no alignment (and a
        // file may end right before it)
        if (!s.section->constant)
            at.align(64);
        s.section->data = at.pos;
        at.advance(s.sizes[2]);
    }
    return at.ok;
}

// What a WDL and a DTZ file share, from the flags byte to the last section
// header: the piece-order records (one in the piece form, one per file of
// the leading pawn in the pawn form) with the groups and factors of every
// stored side, then the section headers, file by file and side 0 first. A
// WDL file stores one or both sides, a DTZ file one, in the low nibbles.
bool read_sides_and_sections(FileCursor& at, const TableHeader& header, SubTable* files, bool is_wdl,
                             std::vector<SectionLayout>& sections) {
    const MappedView& v = at.view;
    const int n = header.piece_count;
    if (n < 2 || n > TB_MAX_PIECES || !v.covers(0, PIECE_ORDERS_AT))
        return false;
    const uint8_t flags = v.read_u8(FILE_FLAGS_AT);
    const bool both_sides = is_wdl && (flags & FILE_BOTH_SIDES);
    if (bool(flags & FILE_PER_PAWN_FILE) != header.has_pawns || (is_wdl && !both_sides && !header.symmetric))
        return false;
    const int sides = both_sides ? 2 : 1;
    const int file_count = header.has_pawns ? 4 : 1;

    // a pawn record has a second order byte when the other colour has pawns
    const bool second_pawns = header.has_pawns && header.pawn_counts[1];
    const int order_bytes = second_pawns ? 2 : 1;
    for (int f = 0; f < file_count; ++f) {
        const uint64_t record = at.pos;
        if (!at.advance(uint64_t(order_bytes + n)))
            return false;
        for (int s = 0; s < sides; ++s) {
            // side s of every byte of the record is in nibble s
            auto nibble = [&v, s](uint64_t offset) { return (v.read_u8(offset) >> (4 * s)) & 15; };
            SideEncoding& side = files[f].sides[s];
            const int order = nibble(record);
            for (int i = 0; i < n; ++i)
                side.piece_order[i] = uint8_t(nibble(record + order_bytes + i));
            if (!valid_piece_order(header, side.piece_order))
                return false;
            if (header.has_pawns) {
                const int order2 = second_pawns ? nibble(record + 1) : NO_GROUP_ORDER;
                set_pawn_group_sizes(side, header);
                if (!compute_pawn_factors(side, n, order, order2, f))
                    return false;
            } else {
                set_piece_group_sizes(side, n, header.encoding_type);
                if (!compute_piece_factors(side, n, order, header.encoding_type))
                    return false;
            }
        }
    }
    at.align(2);

    for (int f = 0; f < file_count && at.ok; ++f)
        for (int s = 0; s < sides; ++s) {
            SectionLayout layout;
            files[f].sections[s] = read_section_header(at, files[f].sides[s].size, is_wdl, layout.flags, layout.sizes);
            if (!files[f].sections[s])
                return false;
            layout.section = files[f].sections[s].get();
            sections.push_back(layout);
        }
    return at.ok;
}

}  // namespace

bool decode_wdl_header(WdlTable& table) {
    FileCursor at{table.file_view, PIECE_ORDERS_AT};
    std::vector<SectionLayout> sections;
    return read_sides_and_sections(at, table.header, table.files, true, sections) && place_tables(at, sections);
}

bool decode_dtz_header(DtzTable& table) {
    FileCursor at{table.file_view, PIECE_ORDERS_AT};
    std::vector<SectionLayout> sections;
    if (!read_sides_and_sections(at, table.header, table.files, false, sections))
        return false;

    // one section per file sub-table; the value maps follow the last one:
    // four sub-maps (length byte, then the bytes) per sub-table whose flags
    // say it has one
    const MappedView& v = table.file_view;
    table.value_map = at.pos;
    for (size_t f = 0; f < sections.size(); ++f) {
        table.dtz_flags[f] = sections[f].flags;
        if (!(table.dtz_flags[f] & DTZ_VALUE_MAP))
            continue;
        for (int m = 0; m < 4; ++m) {
            const uint8_t length = v.read_u8(at.pos);
            if (!at.advance(1))
                return false;
            table.map_offsets[f][m] = uint16_t(at.pos - table.value_map);
            table.map_lengths[f][m] = length;
            if (!at.advance(length))
                return false;
        }
    }
    at.align(2);
    return at.ok && place_tables(at, sections);
}

// Position indices

namespace {

// The sub-index of the group of g squares from p[i] on: the squares sorted,
// then numbered from first_square on among the squares that p[0..i - 1]
// leave free.
uint64_t group_sub_index(Square* p, int i, int g, int first_square) {
    std::sort(p + i, p + i + g);
    uint64_t s = 0;
    for (int m = i; m < i + g; ++m) {
        int below = 0;
        for (int j = 0; j < i; ++j)
            below += p[j] < p[m];
        s += tb_binomial[m - i][p[m] - below - first_square];
    }
    return s;
}

// The sub-index of the groups from i on, added to index.
uint64_t add_later_groups(int piece_count, Square* p, const SideEncoding& side, int i, uint64_t index) {
    while (i < piece_count) {
        const int g = side.group_sizes[i];
        if (g == 0 || g > 5)
            return TB_NO_INDEX;
        index += group_sub_index(p, i, g, 0) * side.factors[i];
        i += g;
    }
    return index;
}

}  // namespace

uint64_t encode_piece_index(int piece_count, Square* p, const SideEncoding& side, int encoding_type) {
    for (int i = 0; i < piece_count; ++i)
        if (p[i] >= 64)
            return TB_NO_INDEX;
    if (file_of(p[0]) >= 4)
        for (int i = 0; i < piece_count; ++i)
            p[i] ^= 7;
    if (rank_of(p[0]) >= 4)
        for (int i = 0; i < piece_count; ++i)
            p[i] ^= 56;

    const int lead = lead_pieces(encoding_type);
    for (int i = 0; i < piece_count; ++i) {
        if (tb_diagonal_side[p[i]] == 0)
            continue;
        if (i < lead && tb_diagonal_side[p[i]] > 0)
            for (int j = 0; j < piece_count; ++j)
                p[j] = tb_diagonal_mirror[p[j]];
        break;
    }

    uint64_t index;
    if (encoding_type == 0) {
        const int a = p[1] > p[0];
        const int b = (p[2] > p[0]) + (p[2] > p[1]);
        if (tb_diagonal_side[p[0]])
            index = tb_triangle_index[p[0]] * 63 * 62 + (p[1] - a) * 62 + (p[2] - b);
        else if (tb_diagonal_side[p[1]])
            index = LEAD_FIRST_ON_DIAGONAL + tb_diagonal_index[p[0]] * 28 * 62 + tb_lower_index[p[1]] * 62 +
                    (p[2] - b);
        else if (tb_diagonal_side[p[2]])
            index = LEAD_TWO_ON_DIAGONAL + tb_diagonal_index[p[0]] * 7 * 28 + (tb_diagonal_index[p[1]] - a) * 28 +
                    tb_lower_index[p[2]];
        else
            index = LEAD_ALL_ON_DIAGONAL + tb_diagonal_index[p[0]] * 7 * 6 + (tb_diagonal_index[p[1]] - a) * 6 +
                    (tb_diagonal_index[p[2]] - b);
    } else {
        const int pair = tb_king_pair_index[tb_triangle_index[p[0]]][p[1]];
        if (pair < 0)
            return TB_NO_INDEX;  // kings side by side
        index = uint64_t(pair);
    }
    return add_later_groups(piece_count, p, side, lead, index * side.factors[0]);
}

uint64_t encode_pawn_index(const TableHeader& header, Square* p, const SideEncoding& side) {
    const int n = header.piece_count;
    const int lead = header.pawn_counts[0];
    const int others = header.pawn_counts[1];
    for (int i = 0; i < n; ++i)
        if (p[i] >= 64)
            return TB_NO_INDEX;
    // pawns stand on ranks 2 to 7
    for (int i = 0; i < lead + others; ++i)
        if (rank_of(p[i]) < 1 || rank_of(p[i]) > 6)
            return TB_NO_INDEX;
    if (file_of(p[0]) >= 4)
        for (int i = 0; i < n; ++i)
            p[i] ^= 7;

    for (int i = 1; i < lead; ++i)
        for (int j = i + 1; j < lead; ++j)
            if (tb_pawn_order[p[i]] < tb_pawn_order[p[j]])
                std::swap(p[i], p[j]);

    uint64_t index = tb_pawn_index[lead - 1][tb_lead_pawn_slot[p[0]]];
    for (int i = lead - 1; i > 0; --i)
        index += tb_binomial[lead - 1 - i][tb_pawn_order[p[i]]];
    index *= side.factors[0];

    int next = lead;
    if (others) {
        // the other colour's pawns, on the pawn squares
        index += group_sub_index(p, lead, others, FIRST_PAWN_SQUARE) * side.factors[lead];
        next = lead + others;
    }
    return add_later_groups(n, p, side, next, index);
}

// Decompression

int decompress_value(const CompressedSection& section, uint64_t index) {
    if (section.constant)
        return section.constant_value;
    const MappedView& v = *section.view;

    const uint64_t main = index >> section.idx_bits;
    if (main >= section.index_entries)
        return -1;
    int64_t lit = int64_t(index & ((uint64_t(1) << section.idx_bits) - 1)) - (int64_t(1) << (section.idx_bits - 1));
    const uint64_t entry = section.index_table + 6 * main;
    uint64_t block = v.read_le32(entry);
    lit += v.read_le16(entry + 4);
    if (block >= section.size_entries)
        return -1;

    auto block_values = [&](uint64_t b) { return int64_t(v.read_le16(section.size_table + 2 * b)); };
    while (lit < 0) {
        if (block == 0)
            return -1;
        --block;
        lit += block_values(block) + 1;
    }
    while (lit > block_values(block)) {
        lit -= block_values(block) + 1;
        if (++block >= section.size_entries)
            return -1;
    }
    if (block >= section.real_blocks)
        return -1;

    uint64_t at = section.data + (block << section.block_size);
    uint64_t code = uint64_t(v.read_be32(at)) << 32 | v.read_be32(at + 4);
    at += 8;
    int bit_count = 0;
    int sym;
    for (;;) {
        int len = section.min_len;
        while (code < section.base[len])  // ends at max_len, whose base is 0
            ++len;
        // a code of up to 32 bits past its first symbol fits no int: the
        // sum is checked before it is narrowed
        const uint64_t number = uint64_t(section.offsets[len]) + ((code - section.base[len]) >> (64 - len));
        if (number >= uint64_t(section.symbol_count))
            return -1;
        sym = int(number);
        if (lit <= section.symbol_lengths[sym])
            break;
        lit -= section.symbol_lengths[sym] + 1;
        code <<= len;
        bit_count += len;
        if (bit_count >= 32) {
            bit_count -= 32;
            code |= uint64_t(v.read_be32(at)) << bit_count;
            at += 4;
        }
    }

    // the header check made every pair's halves valid symbols of smaller length
    while (section.symbol_lengths[sym]) {
        const SymbolPair pair = symbol_pair(section, sym);
        if (lit <= section.symbol_lengths[pair.left]) {
            sym = pair.left;
        } else {
            lit -= section.symbol_lengths[pair.left] + 1;
            sym = pair.right;
        }
    }
    // a literal's value is the low byte of its left half
    return symbol_pair(section, sym).left & 0xFF;
}

int dtz_value_of_byte(const DtzTable& table, int f, int byte, int wdl) {
    const uint8_t flags = table.dtz_flags[f];
    if (flags & DTZ_VALUE_MAP) {
        const int m = wdl == 2 ? 0 : wdl == -2 ? 1 : wdl == 1 ? 2 : wdl == -1 ? 3 : 0;
        if (byte >= table.map_lengths[f][m])
            return -1;
        byte = table.file_view.read_u8(table.value_map + table.map_offsets[f][m] + uint64_t(byte));
    }
    // the file stores halved distances unless its flags say plies
    if (!((wdl == 2 && (flags & DTZ_WINS_IN_PLIES)) || (wdl == -2 && (flags & DTZ_LOSSES_IN_PLIES))))
        byte *= 2;
    return byte;
}
