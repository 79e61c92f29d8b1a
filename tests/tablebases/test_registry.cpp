// Finding and registering table files.
#include <unistd.h>

#include <fstream>
#include <set>

#include "tablebase_fixture.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace {

// The exact line use_tables returns, newline included, so outputs compare as whole strings.
std::string count_line(int n) { return "info string Syzygy Tablebases found " + std::to_string(n) + "\n"; }

// Empty files with table names: registration only asks whether they exist.
void put_names(const TempDir& dir, std::initializer_list<const char*> names) {
    // Each temporary stream creates an empty file and closes it at the end of its statement.
    for (const char* name : names)
        std::ofstream(dir / (std::string(name) + ".rtbw"));
}

TEST(Registry, CandidateNames) {
    const std::vector<std::string> names = candidate_table_names();
    // 510 names in all, no duplicates, 254 of them pawnless, none longer than seven characters.
    ASSERT_EQ(names.size(), 510u);
    // The order is fixed: three pieces before four, and within each, pieces ranked Q, R, B, N, P.
    const std::vector<std::string> first(names.begin(), names.begin() + 11);
    EXPECT_EQ(first, (std::vector<std::string>{"KQvK", "KRvK", "KBvK", "KNvK", "KPvK", "KQvKQ", "KQvKR", "KQvKB",
                                               "KQvKN", "KQvKP", "KRvKR"}));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 510u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find('P') == std::string::npos; }),
              254);
    for (const std::string& n : names)
        EXPECT_LE(n.size(), 7u) << n;
}

TEST(Registry, CountsTheTablesOfEveryDirectory) {
    const std::string dir = test_syzygy_dir();
    struct Case {
        std::string path;
        int count;
    };
    // Missing directories, trailing slashes, blanks and empty entries are ignored. A directory
    // listed twice still counts its 35 tables once. Maximum pieces is 4 whenever anything is found
    // and 0 otherwise.
    const Case cases[] = {
        {dir, 35},
        {dir + "/", 35},
        {"/nonexistent/vorlax;" + dir + " ;;", 35},
        {dir + ";" + dir, 35},
        {"/nonexistent/vorlax", 0},
        {"<empty>", 0},
        {"", 0},
        {" \t\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(use_tables(c.path), count_line(c.count)) << "'" << c.path << "'";
        EXPECT_EQ(tablebase_max_pieces(), c.count ? 4 : 0);
    }
    // The shared directory adds the five-piece tables: 40 files, maximum 5.
    if (shared_tables_present()) {
        EXPECT_EQ(use_tables(shared_syzygy_dir()), count_line(40));
        EXPECT_EQ(tablebase_max_pieces(), 5);
    }
}

TEST(Registry, SplitsAndCleansThePathList) {
    // Backslashes become forward slashes in the stored option. The path list is split on ';', with
    // surrounding spaces trimmed and empty entries dropped.
    use_tables("C:\\tb; D:/more ;;");
    EXPECT_EQ(syzygy_path, "C:/tb; D:/more ;;");
    EXPECT_EQ(tb_paths, (std::vector<std::string>{"C:/tb", "D:/more"}));
}

// Empty files are enough here: the header fields checked below follow from the table's name and
// material alone.
TEST(Registry, KeysAndForms) {
    const TempDir dir;
    put_names(dir, {"KRvK", "KQvKQ", "KPvKP", "KRPvKR", "KBNvK", "KQQvK", "KPPvKP", "KRvKP"});
    EXPECT_EQ(use_tables(dir.path()), count_line(8));
    struct Case {
        const char* fen;  // any position of the material, first side White
        bool symmetric, pawns;
        // The last four are compared with the header's encoding_type, pawn_counts[0],
        // pawn_counts[1] and lead_colour. In these rows the side with fewer pawns leads, the first
        // side on a tie: KPPvKP gives lead 1, others 2, colour 1.
        int encoding_type, lead, others, lead_colour;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, false, 0, 0, 0, 0},
        {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", true, false, 0, 0, 0, 0},
        {"4k3/3p4/8/8/8/8/3P4/4K3 w - - 0 1", true, true, 0, 1, 1, 0},
        {"r3k3/8/8/8/8/8/3P4/R3K3 w - - 0 1", false, true, 0, 1, 0, 0},
        {"4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1", false, false, 0, 0, 0, 0},
        {"4k3/8/8/8/8/8/8/2QQK3 w - - 0 1", false, false, 2, 0, 0, 0},
        {"4k3/3p4/8/8/8/8/2PP4/4K3 w - - 0 1", false, true, 0, 1, 2, 1},
        {"4k3/3p4/8/8/8/8/8/R3K3 w - - 0 1", false, true, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen);
        Position flipped = pos;
        flipped.flip_colours();
        TableKeySlot* slot = find_table_slot(pos.material_key());
        ASSERT_NE(slot, nullptr) << c.fen;
        // both colourings find the one table, through one key when symmetric
        const TableKeySlot* flipped_slot = find_table_slot(flipped.material_key());
        ASSERT_NE(flipped_slot, nullptr) << c.fen;
        EXPECT_EQ(flipped_slot->wdl_table, slot->wdl_table) << c.fen;
        // A symmetric material such as KQvKQ has one slot for both colourings; any other has two
        // slots that point at the same table.
        EXPECT_EQ(flipped_slot == slot, c.symmetric) << c.fen;
        const TableHeader& h = slot->wdl_table->header;
        EXPECT_EQ(h.key, pos.material_key());
        // tb_material_key with false gives the position's own key and with true the key with
        // colours exchanged.
        EXPECT_EQ(h.key, tb_material_key(pos, false));
        EXPECT_EQ(h.swapped_key, tb_material_key(pos, true));
        EXPECT_EQ(h.symmetric, c.symmetric) << c.fen;
        EXPECT_EQ(h.has_pawns, c.pawns) << c.fen;
        EXPECT_EQ(h.piece_count, pos.count_all_pieces()) << c.fen;
        if (c.pawns) {
            EXPECT_EQ(h.pawn_counts[0], c.lead) << c.fen;
            EXPECT_EQ(h.pawn_counts[1], c.others) << c.fen;
            EXPECT_EQ(h.lead_colour, c.lead_colour) << c.fen;
        } else {
            EXPECT_EQ(h.encoding_type, c.encoding_type) << c.fen;
        }
        // The name read from White's side of a position equals the name read from Black's side of
        // its colour-flipped twin.
        EXPECT_EQ(tb_table_name(pos, WHITE), tb_table_name(flipped, BLACK)) << c.fen;
    }
    int slots = 0;
    for (auto& bucket : table_key_hash)
        for (TableKeySlot& s : bucket)
            slots += s.wdl_table != nullptr;
    // Eight tables with two keys each, less one key for each of the two symmetric ones: 14.
    EXPECT_EQ(slots, 8 * 2 - 2);  // KQvKQ and KPvKP have one key each

    // not a name the search registers, but one register_table reads: the
    // first side leads on its one pawn
    use_tables("<empty>");
    // After clearing the registry, the path list is set directly, so register_table looks only in
    // the temporary directory.
    tb_paths = {dir.path()};
    std::ofstream(dir / "KPvKPP.rtbw");
    register_table("KPvKPP");
    const TableKeySlot* slot = find_table_slot(load("4k3/2pp4/8/8/8/8/3P4/4K3 w - - 0 1").material_key());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->wdl_table->header.pawn_counts[0], 1);
    EXPECT_EQ(slot->wdl_table->header.pawn_counts[1], 2);
    EXPECT_EQ(slot->wdl_table->header.lead_colour, 0);
}

TEST(Registry, NamesOfAPosition) {
    init_engine_tables();
    Position pos = load("r3k3/8/8/8/8/8/3P4/R3K3 w - - 0 1");
    EXPECT_EQ(tb_table_name(pos, WHITE), "KRPvKR");
    EXPECT_EQ(tb_table_name(pos, BLACK), "KRvKRP");
}

// Lookup takes a table from the first directory that has the file. The bad copy first gives a
// corruption message and a failed probe; the good copy first gives silence and success.
TEST(Registry, AFileInTwoDirectoriesIsTakenFromTheFirst) {
    const TempDir first;
    std::ofstream(first / "KQvK.rtbw") << "not a table";
    Position pos = load("8/8/8/4k3/8/8/8/4K2Q w - - 0 1");
    ProbeStatus status;

    use_tables(first.path() + ";" + test_syzygy_dir());
    status = PROBE_FROM_TABLE;
    EXPECT_EQ(captured_output([&] { probe_wdl_table(pos, &status); }),
              "info string Corrupted table " + first / "KQvK.rtbw" + "\n");
    EXPECT_EQ(status, PROBE_FAILED);

    use_tables(test_syzygy_dir() + ";" + first.path());
    status = PROBE_FROM_TABLE;
    EXPECT_EQ(captured_output([&] { probe_wdl_table(pos, &status); }), "");
    EXPECT_EQ(status, PROBE_FROM_TABLE);
}

TEST(Registry, ReinitialisingReleasesEverything) {
    use_tables(test_syzygy_dir());
    Position pos = load("8/8/8/4k3/8/8/8/4K2Q w - - 0 1");
    ProbeStatus status;
    lookup_dtz(pos, &status);
    ASSERT_EQ(status, PROBE_FROM_TABLE);
    WdlTable* table = find_table_slot(pos.material_key())->wdl_table;
    // One DTZ lookup is enough to load the WDL table and fill the first DTZ cache slot.
    EXPECT_TRUE(table->loaded.load());
    EXPECT_NE(dtz_cache[0].dtz_table, nullptr);

    // Registering again reports the count afresh and unloads the table, unmaps its bytes and
    // empties every DTZ cache slot.
    EXPECT_EQ(use_tables(test_syzygy_dir()), count_line(35));
    EXPECT_FALSE(table->loaded.load());
    EXPECT_EQ(table->file_view.bytes, nullptr);
    for (const DtzCacheSlot& slot : dtz_cache)
        EXPECT_EQ(slot.dtz_table, nullptr);
}

// A bucket that is full leaves the table out with a message; the process
// goes on.
TEST(Registry, AFullBucketIsReportedNotFatal) {
    use_tables(test_syzygy_dir());
    const int before = wdl_piece_table_count;
    // more copies of KQvK fill its two buckets, then find no room
    const TableHeader& h = find_table_slot(load("8/8/8/4k3/8/8/8/4K2Q w - - 0 1").material_key())->wdl_table->header;
    // The top bits from key >> 54 choose the bucket, as in free_slots. The two keys must land in
    // different buckets for the count below to hold.
    ASSERT_NE(h.key >> 54, h.swapped_key >> 54);
    auto free_slots = [](Key key) {
        int n = 0;
        for (const TableKeySlot& slot : table_key_hash[key >> 54])
            n += slot.wdl_table == nullptr;
        return n;
    };
    // The fuller of the two buckets runs out first. Registering room + 1 copies makes exactly the
    // last one fail: with 3 and 5 free slots, four attempts add three tables and print one
    // message.
    const int room = std::min(free_slots(h.key), free_slots(h.swapped_key));
    const std::string out = captured_output([room] {
        for (int i = 0; i <= room; ++i)
            register_table("KQvK");
    });
    EXPECT_EQ(out, "info string MaxHash too low!.\n");
    // The failed registration adds nothing to the count.
    EXPECT_EQ(wdl_piece_table_count, before + room);
}

// Four options give five count lines; the extra leading zero appears before the first option is
// applied.
TEST(Registry, SyzygyPathOption) {
    const std::string dir = test_syzygy_dir();
    const std::string input = "setoption name Syzygy Path value " + dir + "\n" +
                              "setoption name Syzygy Path value /nonexistent/vorlax;" + dir + "\n" +
                              "setoption name Syzygy Path value /nonexistent/vorlax\n" +
                              "setoption name Syzygy Path value <empty>\n" + "quit\n";
    const Transcript t = run_engine_with(input);
    EXPECT_EQ(t.status, 0);
    std::vector<std::string> counts;
    for (const std::string& line : t.out_lines())
        if (line.rfind("info string Syzygy Tablebases found", 0) == 0)
            counts.push_back(line);
    EXPECT_EQ(counts, (std::vector<std::string>{
                          "info string Syzygy Tablebases found 0", "info string Syzygy Tablebases found 35",
                          "info string Syzygy Tablebases found 35", "info string Syzygy Tablebases found 0",
                          "info string Syzygy Tablebases found 0"}));
}

}  // namespace
