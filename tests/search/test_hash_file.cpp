#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hash_fixture.h"
#include "search/hash_file.h"
#include "search/hash_table.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void put_u32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

// Every entry of the table (or every stride-th cluster) from a seed; the
// unused bytes stay zero.
void fill_table(uint64_t seed, uint32_t stride = 1) {
    std::mt19937_64 random(seed);
    for (uint32_t c = 0; c < hash_table.cluster_count; c += stride)
        for (HashEntry& e : hash_table.clusters[c].entry) {
            const uint64_t r = random();
            e = {uint16_t(r), uint16_t(r >> 16), int16_t(r >> 32), int16_t(r >> 48), int8_t(random()),
                 uint8_t(random())};
        }
}

// Everything a load could change.
struct TableState {
    const void* raw_memory;
    uint32_t cluster_count;
    uint8_t generation;
    std::vector<HashCluster> clusters;

    static TableState now() {
        return {hash_table.raw_memory, hash_table.cluster_count, hash_table.generation,
                std::vector<HashCluster>(hash_table.clusters, hash_table.clusters + hash_table.cluster_count)};
    }
};

// The first entry that differs from the table's, or -1.
int64_t first_difference(const std::vector<HashCluster>& expected) {
    if (expected.size() != hash_table.cluster_count)
        return 0;
    for (size_t c = 0; c < expected.size(); ++c) {
        for (int i = 0; i < 3; ++i) {
            const HashEntry& a = expected[c].entry[i];
            const HashEntry& b = hash_table.clusters[c].entry[i];
            if (a.key16 != b.key16 || a.move != b.move || a.value != b.value || a.eval != b.eval ||
                a.depth != b.depth || a.gen_bound != b.gen_bound)
                return int64_t(c * 3 + i);
        }
        if (std::memcmp(expected[c].unused, hash_table.clusters[c].unused, 2) != 0)
            return int64_t(c * 3);
    }
    return -1;
}

void expect_unchanged(const TableState& before, const std::string& what) {
    EXPECT_EQ(hash_table.raw_memory, before.raw_memory) << what;
    EXPECT_EQ(hash_table.cluster_count, before.cluster_count) << what;
    EXPECT_EQ(hash_table.generation, before.generation) << what;
    EXPECT_EQ(first_difference(before.clusters), -1) << what;
}

std::string image_of_table() {
    std::ostringstream out;
    EXPECT_TRUE(write_hash_image(out, hash_table));
    return out.str();
}

struct HashFileTest : HashTest {
    const TempDir temp;
    const fs::path dir = temp.path();
    std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(HashFileTest, DefaultTableImageStartsWithItsHeader) {
    fresh_table(16);
    const std::string file = path("Hash.dat");
    EXPECT_EQ(printed_by([&] { save_hash_file(file); }).out, "info string Hash saved to file '" + file + "'.\n");
    const std::string bytes = file_bytes(file);
    ASSERT_EQ(bytes.size(), 16777228u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x10\0\0\0\0\0\0\0\0\0\x08\0", 12));
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(HashFileTest, SaveThenLoadRestoresEveryEntryAndTheGeneration) {
    fill_table(1);
    hash_table.generation = 40;
    const std::string file = path("round trip.dat");
    printed_by([&] { save_hash_file(file); });
    const TableState saved = TableState::now();

    fill_table(2);
    hash_table.generation = 8;
    const Printed p = printed_by([&] { load_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash loaded from file '" + file + "'.\n");  // no allocation line
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(hash_table.raw_memory, saved.raw_memory);
    EXPECT_EQ(hash_table.generation, 40);
    EXPECT_EQ(first_difference(saved.clusters), -1);
}

TEST_F(HashFileTest, LargerFileResizesTheTable) {
    fresh_table(64);
    fill_table(3, 61);
    hash_table.generation = 100;
    const std::string file = path("big.dat");
    printed_by([&] { save_hash_file(file); });
    const TableState saved = TableState::now();

    fresh_table(16);
    const Printed p = printed_by([&] { load_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash 64 MB\ninfo string Hash loaded from file '" + file + "'.\n");
    EXPECT_EQ(hash_table.cluster_count, 1u << 21);
    EXPECT_EQ(hash_table.generation, 100);
    EXPECT_EQ(first_difference(saved.clusters), -1);
}

TEST_F(HashFileTest, GenerationIsReadWithoutItsBoundBits) {
    std::string image = image_of_table();
    image[7] = char(0x2B);
    write_file(path("odd.dat"), image);
    printed_by([&] { load_hash_file(path("odd.dat")); });
    EXPECT_EQ(hash_table.generation, 0x28);
}

TEST_F(HashFileTest, MissingFileIsReportedAndKeepsTheTable) {
    fill_table(4, 7);
    hash_table.generation = 24;
    const TableState before = TableState::now();
    fs::create_symlink("nowhere/absent.dat", dir / "dangling.dat");
    for (const char* name : {"absent.dat", "dangling.dat"}) {
        const Printed p = printed_by([&] { load_hash_file(path(name)); });
        EXPECT_EQ(p.out, "info string Hash not loaded from file '" + path(name) + "': there is no such file.\n");
        EXPECT_EQ(p.err, "");
        expect_unchanged(before, name);
    }
}

TEST_F(HashFileTest, FaultyFilesAreRefusedBeforeTheTableIsTouched) {
    const std::string good = image_of_table();  // of the zero table, unlike the one refused into
    auto with_header = [&](uint32_t megabytes, uint32_t clusters) {
        std::string bytes = good;
        put_u32(bytes, 0, megabytes);
        put_u32(bytes, 8, clusters);
        return bytes;
    };
    std::string foreign_zero = good;
    foreign_zero[5] = 1;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"short header", good.substr(0, 11), "the header is incomplete"},
        {"truncated", good.substr(0, good.size() - 1), "the file is truncated"},
        {"truncated larger table", with_header(64, 1u << 21), "the file is truncated"},
        {"too long", good + "x", "the file is longer than its header says"},
        {"size 5", with_header(5, 5u << 15), "its size field is not a power of two from 4 to 2048 MB"},
        {"size 0", with_header(0, 0), "its size field is not a power of two from 4 to 2048 MB"},
        {"size 2", with_header(2, 1u << 16), "its size field is not a power of two from 4 to 2048 MB"},
        {"size 4096", with_header(4096, 1u << 27), "its size field is not a power of two from 4 to 2048 MB"},
        {"size 2^31", with_header(1u << 31, 0), "its size field is not a power of two from 4 to 2048 MB"},
        {"cluster count", with_header(4, 1u << 18), "its cluster count does not match its size"},
        {"foreign text", "# not a hash table, only some text\n", "it is not a hash file"},
        {"foreign header", foreign_zero, "it is not a hash file"},
    };
    fill_table(5, 3);
    hash_table.generation = 36;
    const TableState before = TableState::now();
    for (const Case& c : cases) {
        const std::string file = path("faulty.dat");
        write_file(file, c.bytes);
        const Printed p = printed_by([&] { load_hash_file(file); });
        EXPECT_EQ(p.out, "info string Hash not loaded from file '" + file + "': " + c.reason + ".\n") << c.what;
        EXPECT_EQ(p.err, "") << c.what;
        expect_unchanged(before, c.what);
    }
    const Printed p = printed_by([&] { load_hash_file(dir.string()); });
    EXPECT_EQ(p.out, "info string Hash not loaded from file '" + dir.string() + "': it is a directory.\n");
    expect_unchanged(before, "directory");
}

TEST_F(HashFileTest, NoMemoryForTheFileKeepsATableAndLoadsNothing) {
    std::string image(HASH_FILE_HEADER_BYTES + (size_t(8) << 20), '\x55');
    put_u32(image, 0, 8);
    image[4] = image[5] = image[6] = image[7] = 0;
    put_u32(image, 8, 1u << 18);
    const std::string file = path("eight.dat");
    write_file(file, image);
    hash_allocation_limit = size_t(4) << 20;
    const Printed p = printed_by([&] { load_hash_file(file); });
    EXPECT_EQ(p.err, "ERROR: Hash memory allocate failed 8 MB\n");
    EXPECT_EQ(p.out,
              "info string Hash not loaded from file '" + file + "': no memory for 8 MB.\n"
              "info string Hash 4 MB\n");
    EXPECT_EQ(hash_table.cluster_count, 1u << 17);
    ASSERT_NE(hash_table.clusters, nullptr);
    EXPECT_EQ(hash_table.clusters[0].entry[0].key16, 0);  // nothing was read
}

TEST_F(HashFileTest, FailedSaveKeepsTheEarlierFile) {
    fill_table(6, 5);
    const std::string file = path("keep.dat");
    printed_by([&] { save_hash_file(file); });
    const std::string earlier = file_bytes(file);
    fill_table(7, 5);

    // the temporary file cannot be made
    fs::create_directory(file + ".tmp");
    Printed p = printed_by([&] { save_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + file + "': cannot create '" + file + ".tmp'.\n");
    EXPECT_TRUE(file_bytes(file) == earlier);

    // the target cannot be replaced: the temporary file goes again
    const std::string folder = path("folder");
    fs::create_directory(folder);
    p = printed_by([&] { save_hash_file(folder); });
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + folder + "': cannot replace it.\n");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder + ".tmp"));
}

// A stream that takes only so many bytes, as a full disk does.
struct FullBuffer : std::streambuf {
    std::streamsize room;
    explicit FullBuffer(std::streamsize bytes) : room(bytes) {}
    int_type overflow(int_type c) override {
        if (room == 0)
            return traits_type::eof();
        --room;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const std::streamsize taken = std::min(n, room);
        room -= taken;
        return taken;
    }
};

TEST_F(HashFileTest, ShortStreamsAreReportedAsFailures) {
    for (std::streamsize room : {std::streamsize(0), std::streamsize(12), std::streamsize(3 << 20)}) {
        FullBuffer full(room);
        std::ostream out(&full);
        EXPECT_FALSE(write_hash_image(out, hash_table)) << room;
    }
    const std::string image = image_of_table();
    std::istringstream short_image(image.substr(HASH_FILE_HEADER_BYTES, image.size() - HASH_FILE_HEADER_BYTES - 32));
    EXPECT_FALSE(read_hash_image(short_image, hash_table));
}

}  // namespace
