#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// One thing to make in a folder: 'd' a directory, 'p' a FIFO, 'f' a file
// of the text (and its folder), 'l' a link to the text ('@' at its start stands for the
// folder's absolute path).
struct Node {
    char kind;
    std::string name;
    std::string text;
};

void make_nodes(const fs::path& folder, const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
        const fs::path at = folder / n.name;
        if (n.kind == 'd')
            fs::create_directories(at);
        else if (n.kind == 'p')
            ASSERT_EQ(mkfifo(at.c_str(), 0666), 0) << at;
        else if (n.kind == 'f')
            fs::create_directories(at.parent_path()), write_file(at, n.text);
        else
            fs::create_symlink(n.text[0] == '@' ? folder.string() + n.text.substr(1) : n.text, at);
    }
}

// What a folder holds, one sorted line an entry: links with their targets,
// files with their sizes; links are not followed.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> lines;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).string();
        const fs::file_type type = e.symlink_status().type();
        if (type == fs::file_type::symlink)
            lines.push_back(name + " -> " + fs::read_symlink(e.path()).string());
        else if (type == fs::file_type::directory)
            lines.push_back(name + "/");
        else if (type == fs::file_type::fifo)
            lines.push_back(name + " fifo");
        else
            lines.push_back(name + " " + std::to_string(e.file_size()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The tree with file name's size set to size, added if it was not there.
std::vector<std::string> with_file(std::vector<std::string> lines, const std::string& name, size_t size) {
    std::erase_if(lines, [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; });
    lines.push_back(name + " " + std::to_string(size));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A file and a chain of count links to it, the last named "c<count-1>".
std::vector<Node> chain_of_links(int count) {
    std::vector<Node> nodes = {{'f', "real/t.dat", "old"}, {'l', "c0", "real/t.dat"}};
    for (int i = 1; i < count; ++i)
        nodes.push_back({'l', "c" + std::to_string(i), "c" + std::to_string(i - 1)});
    return nodes;
}

struct SaveOutcome {
    fs::path folder;
    std::string target, out;
    std::vector<std::string> before, after;
};

struct HashFileTest : HashTest {
    const TempDir temp;
    const fs::path dir = temp.path();
    int folders = 0;
    std::string path(const char* name) const { return (dir / name).string(); }

    // Saves to saved_to in a fresh folder that holds nodes.
    SaveOutcome save_among(const std::vector<Node>& nodes, const std::string& saved_to) {
        SaveOutcome s;
        s.folder = dir / std::to_string(folders++);
        fs::create_directory(s.folder);
        make_nodes(s.folder, nodes);
        s.before = tree_of(s.folder);
        s.target = (s.folder / saved_to).string();
        s.out = printed_by([&] { save_hash_file(s.target); }).out;
        s.after = tree_of(s.folder);
        return s;
    }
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
    const std::string earlier = image_of_table();
    fill_table(7, 5);

    // the temporary file cannot be made: its name is one too long
    const size_t longest = size_t(pathconf(dir.c_str(), _PC_NAME_MAX));
    const std::string file = (dir / std::string(longest - 3, 'k')).string();
    write_file(file, earlier);
    const std::vector<std::string> tree = tree_of(dir);
    Printed p = printed_by([&] { save_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + file + "': cannot create '" + file + ".tmp'.\n");
    EXPECT_TRUE(file_bytes(file) == earlier);
    EXPECT_EQ(tree_of(dir), tree);

    // the disk fills up while writing: the temporary file goes again
    const std::string kept = path("keep.dat");
    write_file(kept, earlier);
    const std::vector<std::string> before_full = tree_of(dir);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t soft = limit.rlim_cur;
    const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    p = printed_by([&] { save_hash_file(kept); });
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + kept + "': write error.\n");
    EXPECT_TRUE(file_bytes(kept) == earlier);
    EXPECT_EQ(tree_of(dir), before_full);

    // a directory is not replaced
    const std::string folder = path("folder");
    fs::create_directory(folder);
    const std::vector<std::string> before_folder = tree_of(dir);
    p = printed_by([&] { save_hash_file(folder); });
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + folder + "': it is a directory.\n");
    EXPECT_EQ(tree_of(dir), before_folder);
}

TEST_F(HashFileTest, SaveWritesThroughLinksToTheFileTheyName) {
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        const char* saved_to;
        const char* written;
    };
    const Case cases[] = {
        {"link", {{'f', "real/t.dat", "old"}, {'l', "link.dat", "real/t.dat"}}, "link.dat", "real/t.dat"},
        {"absolute link", {{'f', "real/t.dat", "old"}, {'l', "link.dat", "@/real/t.dat"}}, "link.dat", "real/t.dat"},
        {"dangling link", {{'d', "real", ""}, {'l', "link.dat", "real/new.dat"}}, "link.dat", "real/new.dat"},
        {"link in a folder, relative to it",
         {{'f', "real/t.dat", "old"}, {'d', "sub", ""}, {'l', "sub/link.dat", "../real/t.dat"}},
         "sub/link.dat", "real/t.dat"},
        {"link to a link",
         {{'f', "real/t.dat", "old"}, {'d', "sub", ""}, {'l', "sub/mid.dat", "../real/t.dat"},
          {'l', "link.dat", "sub/mid.dat"}},
         "link.dat", "real/t.dat"},
        {"dangling link to a link",
         {{'d', "real", ""}, {'d', "sub", ""}, {'l', "sub/mid.dat", "../real/new.dat"}, {'l', "link.dat", "sub/mid.dat"}},
         "link.dat", "real/new.dat"},
        {"40 links", chain_of_links(40), "c39", "real/t.dat"},
    };
    fill_table(8, 11);
    const std::string image = image_of_table();
    ASSERT_EQ(image.size(), HASH_FILE_HEADER_BYTES + 32 * size_t(hash_table.cluster_count));
    for (const Case& c : cases) {
        const SaveOutcome s = save_among(c.nodes, c.saved_to);
        EXPECT_EQ(s.out, "info string Hash saved to file '" + s.target + "'.\n") << c.what;
        EXPECT_TRUE(file_bytes(s.folder / c.written) == image) << c.what;
        EXPECT_EQ(s.after, with_file(s.before, c.written, image.size())) << c.what;
    }
}

TEST_F(HashFileTest, SaveRefusesWhatIsNotARegularFile) {
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        const char* saved_to;
        const char* reason;
    };
    const Case cases[] = {
        {"directory", {{'d', "x.dat", ""}}, "x.dat", "it is a directory"},
        {"fifo", {{'p', "x.dat", ""}}, "x.dat", "it is not a regular file"},
        {"link to a directory", {{'d', "real", ""}, {'l', "x.dat", "real"}}, "x.dat", "it is a directory"},
        {"link to a fifo", {{'d', "sub", ""}, {'p', "sub/pipe", ""}, {'l', "x.dat", "sub/pipe"}}, "x.dat",
         "it is not a regular file"},
        {"link to itself", {{'l', "x.dat", "x.dat"}}, "x.dat", "it goes through too many links"},
        {"loop of links", {{'l', "x.dat", "y.dat"}, {'l', "y.dat", "x.dat"}}, "x.dat", "it goes through too many links"},
        {"41 links", chain_of_links(41), "c40", "it goes through too many links"},
    };
    for (const Case& c : cases) {
        const SaveOutcome s = save_among(c.nodes, c.saved_to);
        EXPECT_EQ(s.out, "info string Hash not saved to file '" + s.target + "': " + c.reason + ".\n") << c.what;
        EXPECT_EQ(s.after, s.before) << c.what;
    }
}

TEST_F(HashFileTest, SaveLeavesAnythingNamedLikeItsTemporaryFileAlone) {
    struct Case {
        const char* what;
        std::vector<Node> nodes;
    };
    const Case cases[] = {
        {"file", {{'f', "t.dat.tmp", "mine"}}},
        {"link", {{'l', "t.dat.tmp", "elsewhere.dat"}}},
        {"directory", {{'f', "t.dat.tmp/inner", "mine"}}},
    };
    const std::string image = image_of_table();
    for (Case c : cases) {
        c.nodes.push_back({'f', "t.dat", "old"});
        const SaveOutcome s = save_among(c.nodes, "t.dat");
        EXPECT_EQ(s.out, "info string Hash saved to file '" + s.target + "'.\n") << c.what;
        EXPECT_TRUE(file_bytes(s.target) == image) << c.what;
        EXPECT_EQ(s.after, with_file(s.before, "t.dat", image.size())) << c.what;
    }
    EXPECT_EQ(file_bytes(dir / "0/t.dat.tmp"), "mine");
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
