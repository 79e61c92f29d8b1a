// Damaged, odd and vanishing table files: each is a missing table with a
// message, never a crash, a hang or a read outside the mapping.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/crafted_table.h"
#include "support/unusable_files.h"
#include "tablebase_fixture.h"
#include "tablebases/probe.h"

namespace {

std::string read_table(const std::string& file) { return read_file(test_syzygy_dir() + "/" + file); }

class Corruption : public testing::Test {
protected:
    const TempDir temp;
    const std::string dir = temp.path();

    void SetUp() override { init_engine_tables(); }
    void TearDown() override { use_tables("<empty>"); }

    void put(const std::string& file, const std::string& bytes) { write_file(dir + "/" + file, bytes); }
    void copy(const std::string& file) { put(file, read_table(file)); }

    // The first probe of the material reports; a second one fails quietly.
    void expect_missing_after(const std::string& fen, const std::string& message, bool dtz = false) {
        Position pos = load(fen);
        Position flipped = pos;
        flipped.flip_colours();
        for (Position* p : {&pos, &flipped}) {
            ProbeStatus status = PROBE_FROM_TABLE;
            const std::string out =
                captured_output([&] { dtz ? lookup_dtz(*p, &status) : probe_wdl_table(*p, &status); });
            EXPECT_EQ(out, p == &pos ? message : "") << fen;
            EXPECT_EQ(status, PROBE_FAILED) << fen;
        }
    }
};

struct Damage {
    const char* file;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // offset, new value
    const char* what;
};

// Offsets in KQvK.rtbw: 4 flags, 5 orders, 6-8 piece codes, 10-11 the
// constant section of side 0, 12-37 the header of side 1 (13 block size,
// 14 index bits, 16-19 blocks, 20 longest and 21 shortest code, 36-37 the
// symbol count), then the 17 symbol pairs from 38.
const Damage HEADER_DAMAGE[] = {
    {"KQvK.rtbw", {{0, 0x00}}, "magic"},
    {"KQvK.rtbw", {{4, 0x30}}, "side 1 missing from a table that needs it"},
    {"KQvK.rtbw", {{4, 0x33}}, "file sub-tables in a table without pawns"},
    {"KQvK.rtbw", {{5, 0x0F}}, "order beyond the groups"},
    {"KQvK.rtbw", {{6, 0xE0}}, "piece code 0"},
    {"KQvK.rtbw", {{6, 0xE5}}, "piece codes that are not the table's material"},
    {"KQvK.rtbw", {{13, 40}}, "block size"},
    {"KQvK.rtbw", {{14, 0}}, "no index bits"},
    {"KQvK.rtbw", {{14, 40}}, "too many index bits"},
    {"KQvK.rtbw", {{16, 0xFF}, {17, 0xFF}, {18, 0xFF}}, "more blocks than the file holds"},
    {"KQvK.rtbw", {{20, 40}}, "longest code"},
    {"KQvK.rtbw", {{21, 0}}, "shortest code 0"},
    {"KQvK.rtbw", {{21, 9}}, "shortest code above the longest"},
    {"KQvK.rtbw", {{36, 0}, {37, 0}}, "no symbols"},
    {"KQvK.rtbw", {{36, 0x88}, {37, 0x13}}, "more symbols than pairs can name"},
    {"KQvK.rtbw", {{38 + 48, 0xA0}, {39 + 48, 0x1F}, {40 + 48, 0x00}}, "a symbol half beyond the symbols"},
    {"KQvK.rtbw", {{38 + 48, 0x10}, {39 + 48, 0x00}, {40 + 48, 0x01}}, "a symbol made of itself"},
    {"KPvK.rtbw", {{4, 0x31}}, "a pawn table without file sub-tables"},
};

TEST_F(Corruption, DamagedHeadersAreCorruptedTables) {
    for (const Damage& d : HEADER_DAMAGE) {
        SCOPED_TRACE(d.what);
        std::string bytes = read_table(d.file);
        for (auto [offset, value] : d.bytes)
            bytes[offset] = char(value);
        put(d.file, bytes);
        copy("KRvK.rtbw");
        use_tables(dir);
        const bool pawns = std::string(d.file) == "KPvK.rtbw";
        expect_missing_after(pawns ? "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1" : "8/8/8/4k3/8/8/8/4K2Q b - - 0 1",
                             "info string Corrupted table " + dir + "/" + d.file + "\n");
        // the other tables work on
        Position rook = load("8/8/8/4k3/8/8/8/4K2R w - - 0 1");
        ProbeStatus status = PROBE_FROM_TABLE;
        EXPECT_EQ(probe_wdl_table(rook, &status), 2);
        EXPECT_EQ(status, PROBE_FROM_TABLE);
        std::remove((dir + "/" + d.file).c_str());
    }
}

TEST_F(Corruption, FilesThatAreNoTables) {
    const std::string fen = "8/8/8/4k3/8/8/8/4K2Q w - - 0 1";
    put("KQvK.rtbw", "");
    use_tables(dir);
    expect_missing_after(fen, "info string Corrupted table " + dir + "/KQvK.rtbw\n");
    std::remove((dir + "/KQvK.rtbw").c_str());

    // A directory or a FIFO under a table's name is no table: it is not
    // registered, stalls nothing, and hides no file of a later directory.
    const TempDir later;
    write_file(later / "KQvK.rtbw", read_table("KQvK.rtbw"));
    for (const char* kind : {"directory", "pipe"}) {
        SCOPED_TRACE(kind);
        const std::string path = dir + "/KQvK.rtbw";
        ASSERT_FALSE(make_unusable(temp, "KQvK.rtbw", kind).empty());
        EXPECT_EQ(use_tables(dir), "info string Syzygy Tablebases found 0\n");

        EXPECT_EQ(use_tables(dir + ";" + later.path()), "info string Syzygy Tablebases found 1\n");
        Position pos = load(fen);
        ProbeStatus status = PROBE_FROM_TABLE;  // written only when the probe fails
        int result = 0;
        EXPECT_EQ(captured_output([&] { result = probe_wdl_table(pos, &status); }), "");
        EXPECT_EQ(status, PROBE_FROM_TABLE);
        EXPECT_EQ(result, 2);
        ::remove(path.c_str());
    }
}

TEST_F(Corruption, AFileRemovedAfterRegistration) {
    copy("KQvK.rtbw");
    use_tables(dir);
    std::remove((dir + "/KQvK.rtbw").c_str());
    expect_missing_after("8/8/8/4K3/8/8/8/4k2q w - - 0 1", "info string Could not find KQvK.rtbw\n");
}

TEST_F(Corruption, DtzFiles) {
    // only the WDL file: no distance, no message, the result still known
    copy("KQvK.rtbw");
    use_tables(dir);
    Position pos = load("8/8/8/4k3/8/8/8/4K2Q w - - 0 1");
    ProbeStatus status;
    EXPECT_EQ(captured_output([&] { lookup_dtz(pos, &status); }), "");
    EXPECT_EQ(status, PROBE_FAILED);
    EXPECT_EQ(lookup_wdl(pos, &status), 2);
    EXPECT_EQ(status, PROBE_FROM_TABLE);

    std::string bytes = read_table("KQvK.rtbz");
    bytes[0] = 0;
    put("KQvK.rtbz", bytes);
    use_tables(dir);
    expect_missing_after("8/8/8/4k3/8/8/8/4K2Q w - - 0 1", "info string Corrupted table " + dir + "/KQvK.rtbz\n",
                         true);
}

// Codes of a valid header that name no symbol of the table: the probe
// fails, without reading outside the symbol table. The first row is the
// same table with a code that names its one symbol.
TEST_F(Corruption, CodesBeyondTheSymbolsFailTheProbe) {
    struct Case {
        CraftedCode code;
        int result;  // -3: the probe fails
        const char* what;
    };
    const Case cases[] = {
        {{32, 0, 0x00, 0x00}, 2, "code 0, the literal 4"},
        {{32, 0, 0xFF, 0xFF}, -3, "the largest 32-bit code"},
        {{32, 0, 0x80, 0x00}, -3, "a 32-bit code with its top bit set"},
        {{31, 1, 0xFF, 0xFF}, -3, "a 31-bit code past a first symbol of 1"},
        {{31, 0xFFFF, 0x00, 0x00}, -3, "code 0 with the first symbol beyond the symbols"},
        {{1, 0, 0xFF, 0xFF}, -3, "a 1-bit code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("KQvK.rtbw", crafted_kqvk_wdl(c.code));
        use_tables(dir);
        Position pos = load("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
        ProbeStatus status = PROBE_FROM_TABLE;
        WdlScore v = 0;
        EXPECT_EQ(captured_output([&] { v = probe_wdl_table(pos, &status); }), "");
        EXPECT_EQ(status == PROBE_FAILED ? -3 : v, c.result);
    }
}

// Every length of a file cut short, and bytes flipped past the headers,
// decode to something or to nothing; which one is not asked.
void probe_material(const std::string& name, int positions) {
    std::mt19937 rng(4);
    for (int i = 0; i < positions; ++i) {
        Position pos = random_position(name, rng, Color(i & 1), i % 4 >= 2);
        ProbeStatus status;
        captured_output([&] {
            lookup_wdl(pos, &status);
            lookup_dtz(pos, &status);
        });
    }
}

TEST_F(Corruption, TruncatedFiles) {
    const int positions = sanitized() ? 8 : 30;
    for (const char* file : {"KRvKN.rtbw", "KQvKR.rtbz", "KPvKP.rtbw", "KPvKP.rtbz"}) {
        const std::string name = std::string(file).substr(0, std::string(file).find('.'));
        const std::string bytes = read_table(file);
        const std::string other = std::string(file).find(".rtbw") != std::string::npos ? ".rtbz" : ".rtbw";
        copy(name + other);
        const size_t step = std::max<size_t>(1, bytes.size() / (sanitized() ? 12 : 60));
        std::vector<size_t> lengths;
        for (size_t n = 1; n < 80; n += 3)
            lengths.push_back(n);
        for (size_t n = 80; n < bytes.size(); n += step)
            lengths.push_back(n);
        lengths.push_back(bytes.size() - 1);
        for (size_t n : lengths) {
            SCOPED_TRACE(std::string(file) + " cut to " + std::to_string(n));
            put(file, bytes.substr(0, n));
            use_tables(dir);
            probe_material(name, positions);
        }
        std::remove((dir + "/" + file).c_str());
        std::remove((dir + "/" + name + other).c_str());
    }
}

TEST_F(Corruption, FlippedBytes) {
    const int rounds = sanitized() ? 4 : 20;
    std::mt19937 rng(5);
    for (const char* name : {"KRvKN", "KQvKR", "KPvKP"}) {
        const std::string wdl = read_table(std::string(name) + ".rtbw");
        const std::string dtz = read_table(std::string(name) + ".rtbz");
        for (int round = 0; round < rounds; ++round) {
            std::string w = wdl, d = dtz;
            // past the piece orders: section headers, tables and data
            for (int i = 0; i < 40; ++i) {
                w[16 + rng() % (w.size() - 16)] ^= char(1 << (rng() % 8));
                d[16 + rng() % (d.size() - 16)] ^= char(1 << (rng() % 8));
            }
            put(std::string(name) + ".rtbw", w);
            put(std::string(name) + ".rtbz", d);
            use_tables(dir);
            probe_material(name, sanitized() ? 10 : 40);
        }
    }
}

}  // namespace
