// Table headers, position indices and decompression, on the real files.
#include "tablebase_fixture.h"
#include "tablebases/probe.h"

namespace {

TEST(IndexTables, KingPairsAndGroups) {
    int numbered = 0, last = -1;
    for (const auto& row : tb_king_pair_index)
        for (int16_t n : row)
            if (n >= 0) {
                ++numbered;
                last = std::max<int>(last, n);
            }
    EXPECT_EQ(numbered, 462);
    EXPECT_EQ(last, 461);
    EXPECT_EQ(tb_lead_group_size[0], 31332u);
    EXPECT_EQ(tb_lead_group_size[2], 462u);
    EXPECT_EQ(tb_binomial[1][10], 45u);  // C(10, 2)
    EXPECT_EQ(tb_binomial[4][63], 7028847u);
    EXPECT_EQ(tb_binomial[2][2], 0u);
    // one leading pawn: six slots per file; their sum over the files is the 24 slots
    for (int file = 0; file < 4; ++file)
        EXPECT_EQ(tb_pawn_factor[0][file], 6u);
    // two leading pawns: the second one anywhere below the first in pawn
    // order, so each file sums the orders of its six squares
    EXPECT_EQ(tb_pawn_factor[1][0], 47u + 45 + 43 + 41 + 39 + 37);
    EXPECT_EQ(tb_pawn_factor[1][3], 11u + 9 + 7 + 5 + 3 + 1);
    EXPECT_EQ(tb_lead_pawn_slot[sq("a2")], 0);
    EXPECT_EQ(tb_lead_pawn_slot[sq("h7")], 5);
    EXPECT_EQ(tb_lead_pawn_slot[sq("d2")], 18);
    EXPECT_EQ(tb_pawn_order[sq("a2")], 47);
    EXPECT_EQ(tb_pawn_order[sq("h2")], 46);
    EXPECT_EQ(tb_pawn_order[sq("e7")], 0);
    EXPECT_EQ(tb_triangle_index[sq("h8")], tb_triangle_index[sq("a1")]);
    EXPECT_EQ(tb_triangle_index[sq("b1")], 0);
    EXPECT_EQ(tb_triangle_index[sq("d4")], 9);
    EXPECT_EQ(tb_lower_index[sq("h7")], 27);
    EXPECT_EQ(tb_lower_index[sq("a2")], tb_lower_index[sq("b1")]);
}

// h8 is mirrored to a1 with every other square before the triangle lookup.
TEST(IndexTables, MirroringBringsTheFirstPieceHome) {
    SideEncoding side;
    side.group_sizes[0] = 3;
    side.factors[0] = 1;
    Square at_h8[3] = {sq("h8"), sq("g6"), sq("c3")};
    Square at_a1[3] = {sq("a1"), sq("b3"), sq("f6")};
    EXPECT_EQ(encode_piece_index(3, at_h8, side, 0), encode_piece_index(3, at_a1, side, 0));
}

// Maps and decodes both files of a table through a position of its material.
struct LoadedTable {
    WdlTable* wdl = nullptr;
    std::unique_ptr<DtzTable> dtz;
};

LoadedTable load_table(const std::string& name) {
    std::mt19937 rng(1);
    Position pos = random_position(name, rng, WHITE);
    ProbeStatus status = PROBE_FROM_TABLE;
    probe_wdl_table(pos, &status);
    LoadedTable t;
    if (status == PROBE_FAILED)
        return t;
    t.wdl = find_table_slot(pos.material_key())->wdl_table;
    t.dtz = load_dtz_table(*t.wdl, pos);
    return t;
}

// Every table of a directory maps, its two headers parse, and values at
// random indices of every section are bytes the table can mean.
void check_every_table(const std::string& dir, int max_pieces) {
    use_tables(dir);
    std::mt19937_64 rng(2);
    const int samples = sanitized() ? 60 : 600;
    for (const std::string& name : table_names_in(dir, max_pieces)) {
        SCOPED_TRACE(name);
        LoadedTable t = load_table(name);
        ASSERT_NE(t.wdl, nullptr);
        ASSERT_TRUE(t.wdl->loaded.load());
        ASSERT_NE(t.dtz, nullptr);
        const TableHeader& h = t.wdl->header;
        for (int f = 0; f < (h.has_pawns ? 4 : 1); ++f) {
            for (int s = 0; s < (h.symmetric ? 1 : 2); ++s) {
                const CompressedSection* section = t.wdl->files[f].sections[s].get();
                ASSERT_NE(section, nullptr);
                const uint64_t size = t.wdl->files[f].sides[s].size;
                ASSERT_GT(size, 0u);
                for (int i = 0; i < samples; ++i) {
                    const int v = decompress_value(*section, rng() % size);
                    ASSERT_GE(v, 0);
                    ASSERT_LE(v, 4);
                }
            }
            const CompressedSection* section = t.dtz->files[f].sections[0].get();
            ASSERT_NE(section, nullptr);
            const uint64_t size = t.dtz->files[f].sides[0].size;
            int longest_map = 0;
            for (int m = 0; m < 4; ++m)
                longest_map = std::max<int>(longest_map, t.dtz->map_lengths[f][m]);
            for (int i = 0; i < samples; ++i) {
                const int v = decompress_value(*section, rng() % size);
                ASSERT_GE(v, 0);
                if (t.dtz->dtz_flags[f] & 2) {
                    ASSERT_LT(v, longest_map);
                }
            }
        }
    }
}

TEST(Decoding, EveryProvidedTableDecodes) { check_every_table(test_syzygy_dir(), 4); }

TEST(Decoding, EverySharedFivePieceTableDecodes) {
    if (!shared_tables_present())
        GTEST_SKIP() << "the shared 5-piece tables are not present";
    check_every_table(shared_syzygy_dir(), 5);
}

TEST(Decoding, TableSizes) {
    use_tables(test_syzygy_dir());
    struct Case {
        const char* name;
        uint64_t size;
    };
    const Case cases[] = {
        {"KQvK", 31332},                  // the three single pieces alone
        {"KQQvK", 462 * 1891},            // the king pair, then two queens on 62 squares
        {"KQvKR", 31332 * 61},            // a fourth single piece
        {"KPvK", 24 * 63 * 62},           // the pawn's slot, then two kings
    };
    for (const Case& c : cases) {
        LoadedTable t = load_table(c.name);
        ASSERT_NE(t.wdl, nullptr) << c.name;
        EXPECT_EQ(t.wdl->files[0].sides[0].size * (t.wdl->header.has_pawns ? 4 : 1), c.size) << c.name;
    }
}

// KQvK with White to move is won everywhere: a constant section, no tables.
TEST(Decoding, ConstantSection) {
    use_tables(test_syzygy_dir());
    LoadedTable t = load_table("KQvK");
    ASSERT_NE(t.wdl, nullptr);
    const CompressedSection& section = *t.wdl->files[0].sections[0];
    EXPECT_TRUE(section.constant);
    EXPECT_EQ(section.index_entries, 0u);
    for (uint64_t index : {uint64_t(0), uint64_t(12345), uint64_t(31331)})
        EXPECT_EQ(decompress_value(section, index), 4);
}

// Indices whose index-table entry lands before or after their block: both
// walks through the size table occur and decode.
TEST(Decoding, IndexEntriesWalkBothWays) {
    use_tables(test_syzygy_dir());
    LoadedTable t = load_table("KRvKN");
    ASSERT_NE(t.wdl, nullptr);
    const CompressedSection& s = *t.wdl->files[0].sections[0];
    const MappedView& v = *s.view;
    const uint64_t size = t.wdl->files[0].sides[0].size;
    int back = 0, forward = 0;
    std::mt19937_64 rng(3);
    for (int i = 0; i < 20000 && (back < 20 || forward < 20); ++i) {
        const uint64_t index = rng() % size;
        const uint64_t entry = s.index_table + 6 * (index >> s.idx_bits);
        const int64_t lit = int64_t(index & ((uint64_t(1) << s.idx_bits) - 1)) - (int64_t(1) << (s.idx_bits - 1)) +
                            v.read_le16(entry + 4);
        const uint32_t block = v.read_le32(entry);
        const bool walks_back = lit < 0;
        const bool walks_forward = lit > v.read_le16(s.size_table + 2 * uint64_t(block));
        if (!walks_back && !walks_forward)
            continue;
        (walks_back ? back : forward)++;
        const int value = decompress_value(s, index);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 4);
    }
    EXPECT_GE(back, 20);
    EXPECT_GE(forward, 20);
}

}  // namespace
