/*
 * Tests saving the hash table to a file and loading it back, both through save_hash_file and
 * load_hash_file and at stream level through write_hash_image and read_hash_image. An image is a
 * 12-byte little-endian header followed by every 32-byte cluster. The header holds the size in
 * megabytes, four bytes of which the last carries the generation, and the cluster count. Helpers
 * fill the table from a seed, snapshot it and find the first entry that differs. Each test builds
 * files, links, FIFOs and folders in its own temporary directory, runs a save or load with output
 * captured, and compares the report, the bytes and a sorted listing of the folder.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "hash_fixture.h"
#include "search/hash_file.h"
#include "search/hash_table.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, in binary mode so that nothing is translated.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes exactly as given, replacing any earlier content; used to plant old images and
// faulty files.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Stores v little-endian at offset at: 16 becomes 10 00 00 00, and 16 << 15 = 0x80000 becomes 00
// 00 08 00.
void put_u32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

// Every entry of the table (or every stride-th cluster) from a seed; the
// unused bytes stay zero.
void fill_table(uint64_t seed, uint32_t stride = 1) {
    // The same seed gives the same entries, so a table can be refilled to a known image. With a
    // stride above 1, the skipped clusters keep what they held.
    std::mt19937_64 random(seed);
    for (uint32_t c = 0; c < hash_table.cluster_count; c += stride)
        for (HashEntry& e : hash_table.clusters[c].entry) {
            const uint64_t r = random();
            // One 64-bit draw supplies the four 16-bit fields, and two further draws supply the
            // byte fields.
            e = {uint16_t(r), uint16_t(r >> 16), int16_t(r >> 32), int16_t(r >> 48), int8_t(random()),
                 uint8_t(random())};
        }
}

// Everything a load could change.
struct TableState {
    // Compared by address, so a load that swaps in a new allocation is caught even when every
    // entry matches.
    const void* raw_memory;
    uint32_t cluster_count;
    uint8_t generation;
    std::vector<HashCluster> clusters;

    // Copies the clusters into a vector, so later fills or loads leave the snapshot as it was.
    static TableState now() {
        return {hash_table.raw_memory, hash_table.cluster_count, hash_table.generation,
                std::vector<HashCluster>(hash_table.clusters, hash_table.clusters + hash_table.cluster_count)};
    }
};

// The first entry that differs from the table's, or -1.
int64_t first_difference(const std::vector<HashCluster>& expected) {
    // A different cluster count is reported as a difference at entry 0.
    if (expected.size() != hash_table.cluster_count)
        return 0;
    for (size_t c = 0; c < expected.size(); ++c) {
        for (int i = 0; i < 3; ++i) {
            const HashEntry& a = expected[c].entry[i];
            const HashEntry& b = hash_table.clusters[c].entry[i];
            // The index counts three entries per cluster, so entry 1 of cluster 2 is reported as
            // 7.
            if (a.key16 != b.key16 || a.move != b.move || a.value != b.value || a.eval != b.eval ||
                a.depth != b.depth || a.gen_bound != b.gen_bound)
                return int64_t(c * 3 + i);
        }
        // The two unused bytes of a cluster are compared as well; a difference there is reported
        // at the cluster's first entry.
        if (std::memcmp(expected[c].unused, hash_table.clusters[c].unused, 2) != 0)
            return int64_t(c * 3);
    }
    return -1;
}

// Requires that the allocation, the size, the generation and every entry are all as they were.
void expect_unchanged(const TableState& before, const std::string& what) {
    EXPECT_EQ(hash_table.raw_memory, before.raw_memory) << what;
    EXPECT_EQ(hash_table.cluster_count, before.cluster_count) << what;
    EXPECT_EQ(hash_table.generation, before.generation) << what;
    EXPECT_EQ(first_difference(before.clusters), -1) << what;
}

// An image of the table as it stands, written to memory instead of to a file.
std::string image_of_table() {
    std::ostringstream out;
    EXPECT_TRUE(write_hash_image(out, hash_table));
    return out.str();
}

// One thing to make in a folder: 'd' a directory, 'p' a FIFO, 'f' a file
// of the text (and its folder), 'l' a link to the text ('@' at its start stands for the
// folder's absolute path).
struct Node {
    // One of 'd', 'p', 'f' or 'l'; any other letter is treated as a link.
    char kind;
    std::string name;
    // File contents or link target; unused for directories and FIFOs.
    std::string text;
};

// Creates the nodes in list order. Only 'f' makes its own parent folders, so a link or FIFO inside
// a subfolder needs a 'd' or 'f' entry for that folder earlier in the list.
void make_nodes(const fs::path& folder, const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
        const fs::path at = folder / n.name;
        // For a link, '@/real/t.dat' becomes the folder's path followed by '/real/t.dat', giving
        // an absolute target.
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
    // symlink_status keeps links as links, and the iterator does not descend through a link to a
    // directory, so the listing records where links point without following them.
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
    // Sorted so that two listings compare equal whatever order the directory is read in.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The tree with file name's size set to size, added if it was not there.
std::vector<std::string> with_file(std::vector<std::string> lines, const std::string& name, size_t size) {
    // Removes the line holding the file's old size, such as 'real/t.dat 3' for a file holding
    // 'old', before the new size line is added.
    std::erase_if(lines, [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; });
    lines.push_back(name + " " + std::to_string(size));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A file and a chain of count links to it, the last named "c<count-1>".
std::vector<Node> chain_of_links(int count) {
    // c0 names the file and each further link names the one before, so saving to c<count-1> goes
    // through count links. The tests below accept 40 and refuse 41.
    std::vector<Node> nodes = {{'f', "real/t.dat", "old"}, {'l', "c0", "real/t.dat"}};
    for (int i = 1; i < count; ++i)
        nodes.push_back({'l', "c" + std::to_string(i), "c" + std::to_string(i - 1)});
    return nodes;
}

struct SaveOutcome {
    // The case's folder, the full path saved to, what was printed on standard output, and the
    // sorted listings before and after the save.
    fs::path folder;
    std::string target, out;
    std::vector<std::string> before, after;
};

struct HashFileTest : HashTest {
    // Each test gets its own temporary directory, so files from one test never meet another.
    const TempDir temp;
    const fs::path dir = temp.path();
    // Numbers the subfolders of one test from 0, so every case starts in an empty folder of its
    // own.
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
        // Only standard output is kept, and the second listing is taken once the save has
        // returned.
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
    // 16 MB of clusters plus the 12-byte header: 16 × 2^20 + 12 = 16777228.
    ASSERT_EQ(bytes.size(), 16777228u);
    // Size 16, four zero bytes with generation 0, then 16 << 15 = 524288 clusters, all
    // little-endian.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x10\0\0\0\0\0\0\0\0\0\x08\0", 12));
    // A successful save leaves no temporary file beside its target.
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(HashFileTest, SaveThenLoadRestoresEveryEntryAndTheGeneration) {
    fill_table(1);
    hash_table.generation = 40;
    const std::string file = path("round trip.dat");
    printed_by([&] { save_hash_file(file); });
    const TableState saved = TableState::now();

    // Entries and generation are changed before the load, so a load that did nothing would fail
    // the comparison.
    fill_table(2);
    hash_table.generation = 8;
    const Printed p = printed_by([&] { load_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash loaded from file '" + file + "'.\n");  // no allocation line
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(hash_table.cluster_count, saved.cluster_count);
    // The generation comes from the file, not from the table that was there before.
    EXPECT_EQ(hash_table.generation, 40);
    EXPECT_EQ(first_difference(saved.clusters), -1);
}

TEST_F(HashFileTest, LargerFileResizesTheTable) {
    fresh_table(64);
    // Every 61st cluster is filled, spread over the table so that clusters placed wrongly after a
    // resize would show.
    fill_table(3, 61);
    hash_table.generation = 100;
    const std::string file = path("big.dat");
    printed_by([&] { save_hash_file(file); });
    const TableState saved = TableState::now();

    // The 16 MB table has to grow to the file's 64 MB, which the load reports on a line of its
    // own.
    fresh_table(16);
    const Printed p = printed_by([&] { load_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash 64 MB\ninfo string Hash loaded from file '" + file + "'.\n");
    // 64 MB of 32-byte clusters: 64 × 2^20 / 32 = 2^21.
    EXPECT_EQ(hash_table.cluster_count, 1u << 21);
    EXPECT_EQ(hash_table.generation, 100);
    EXPECT_EQ(first_difference(saved.clusters), -1);
}

TEST_F(HashFileTest, GenerationIsReadWithoutItsBoundBits) {
    std::string image = image_of_table();
    // Byte 7 carries the generation. 0x2B has its low three bits set, and the load keeps only
    // 0x28.
    image[7] = char(0x2B);
    write_file(path("odd.dat"), image);
    printed_by([&] { load_hash_file(path("odd.dat")); });
    EXPECT_EQ(hash_table.generation, 0x28);
}

TEST_F(HashFileTest, MissingFileIsReportedAndKeepsTheTable) {
    fill_table(4, 7);
    hash_table.generation = 24;
    const TableState before = TableState::now();
    // A link to a path that does not exist is reported the same way as a name that is absent.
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
    // An otherwise good header with its size at byte 0 and its cluster count at byte 8; the body
    // is left as it was.
    auto with_header = [&](uint32_t megabytes, uint32_t clusters) {
        std::string bytes = good;
        put_u32(bytes, 0, megabytes);
        put_u32(bytes, 8, clusters);
        return bytes;
    };
    std::string foreign_zero = good;
    // A nonzero byte 5, in the field ahead of the generation byte, marks the file as not a hash
    // file.
    foreign_zero[5] = 1;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The size cases miss the powers of two from 4 to 2048: 5 is no power, 0 and 2 are too small,
    // and 4096 and 2^31 are too large. A 4 MB header with 2^18 clusters is refused because 4 << 15
    // = 2^17. The larger-table case claims 64 MB over only 4 MB of body.
    const Case cases[] = {
        {"empty", "", "it is empty"},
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
    // The table is filled after good was taken, so a refused load that wrote anything at all would
    // show in expect_unchanged.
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
    // A directory is refused with a reason of its own and also leaves the table as it was.
    const Printed p = printed_by([&] { load_hash_file(dir.string()); });
    EXPECT_EQ(p.out, "info string Hash not loaded from file '" + dir.string() + "': it is a directory.\n");
    expect_unchanged(before, "directory");
}

TEST_F(HashFileTest, FailedSaveKeepsTheEarlierFile) {
    fill_table(6, 5);
    const std::string earlier = image_of_table();
    fill_table(7, 5);

    // the temporary file cannot be made: its name is one too long
    const size_t longest = size_t(pathconf(dir.c_str(), _PC_NAME_MAX));
    // pathconf gives the longest name allowed here. longest - 3 characters plus '.tmp' is one
    // over, so only the temporary file cannot be made.
    const std::string file = (dir / std::string(longest - 3, 'k')).string();
    write_file(file, earlier);
    const std::vector<std::string> tree = tree_of(dir);
    Printed p = printed_by([&] { save_hash_file(file); });
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + file + "': cannot create '" + file +
                         ".tmp': its name is too long.\n");
    // Both the earlier file and the folder listing are as before, so the failure touched neither.
    EXPECT_TRUE(file_bytes(file) == earlier);
    EXPECT_EQ(tree_of(dir), tree);

    // the disk fills up while writing: the temporary file goes again
    const std::string kept = path("keep.dat");
    write_file(kept, earlier);
    const std::vector<std::string> before_full = tree_of(dir);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t soft = limit.rlim_cur;
    // SIGXFSZ is ignored, so exceeding the limit makes the write fail instead of ending the test
    // process.
    const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
    // A 1 MB soft limit, well below the 4 MB table's image, so the write of the temporary file
    // fails partway.
    limit.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    p = printed_by([&] { save_hash_file(kept); });
    // The limit and the handler are put back before any check, so the rest of the test process
    // writes freely.
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + kept +
                         "': cannot write it: the file would be larger than the system allows.\n");
    EXPECT_TRUE(file_bytes(kept) == earlier);
    // The partly written temporary file is gone again.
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
    // The image is the 12-byte header plus 32 bytes for each cluster.
    ASSERT_EQ(image.size(), HASH_FILE_HEADER_BYTES + 32 * size_t(hash_table.cluster_count));
    for (const Case& c : cases) {
        const SaveOutcome s = save_among(c.nodes, c.saved_to);
        EXPECT_EQ(s.out, "info string Hash saved to file '" + s.target + "'.\n") << c.what;
        // The bytes land in the file the links lead to, which is created when the last link
        // dangles, as with real/new.dat.
        EXPECT_TRUE(file_bytes(s.folder / c.written) == image) << c.what;
        // Only that file changed: every link still points where it did, and no temporary file is
        // left.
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
        // A refused save leaves the listing, links included, exactly as it was.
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
        // Each case also holds the real target t.dat, whose three bytes 'old' the save replaces.
        c.nodes.push_back({'f', "t.dat", "old"});
        const SaveOutcome s = save_among(c.nodes, "t.dat");
        EXPECT_EQ(s.out, "info string Hash saved to file '" + s.target + "'.\n") << c.what;
        EXPECT_TRUE(file_bytes(s.target) == image) << c.what;
        EXPECT_EQ(s.after, with_file(s.before, "t.dat", image.size())) << c.what;
    }
    // Folder 0 belongs to the first case, where t.dat.tmp was an ordinary file; its contents
    // survive the save.
    EXPECT_EQ(file_bytes(dir / "0/t.dat.tmp"), "mine");
}

// A stream that takes only so many bytes, as a full disk does.
struct FullBuffer : std::streambuf {
    // Bytes still accepted; it counts down to zero and never below.
    std::streamsize room;
    explicit FullBuffer(std::streamsize bytes) : room(bytes) {}
    // Single characters are accepted while room lasts and then refused with eof, which makes the
    // stream fail.
    int_type overflow(int_type c) override {
        if (room == 0)
            return traits_type::eof();
        --room;
        return c;
    }
    // A bulk write that takes fewer than n bytes is a short write, which the stream reports as a
    // failure.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const std::streamsize taken = std::min(n, room);
        room -= taken;
        return taken;
    }
};

TEST_F(HashFileTest, ShortStreamsAreReportedAsFailures) {
    // 0 fails in the header, 12 takes the header and fails at the first cluster, and 3 MB fails
    // inside the 4 MB body.
    for (std::streamsize room : {std::streamsize(0), std::streamsize(12), std::streamsize(3 << 20)}) {
        FullBuffer full(room);
        std::ostream out(&full);
        EXPECT_FALSE(write_hash_image(out, hash_table)) << room;
    }
    const std::string image = image_of_table();
    const std::string short_image = path("short.dat");
    // One 32-byte cluster short, so the raw read reaches the end early rather than meeting an
    // error.
    write_file(short_image, image.substr(0, image.size() - 32));
    const int fd = ::open(short_image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_hash_image(fd, hash_table), FILE_ENDED_EARLY);
    ::close(fd);
}

// An image of a table of megabytes whose entries are all the byte fill.
std::string image_of(uint32_t megabytes, char fill) {
    // Header plus megabytes × 2^20 bytes, every byte set to fill, with the header then written
    // over the first 12.
    std::string image(HASH_FILE_HEADER_BYTES + (size_t(megabytes) << 20), fill);
    put_u32(image, 0, megabytes);
    // Bytes 4 to 7 are zero, which gives generation 0.
    image[4] = image[5] = image[6] = image[7] = 0;
    // megabytes << 15 clusters, the count that a size of megabytes implies with 32-byte clusters.
    put_u32(image, 8, megabytes << 15);
    return image;
}

TEST_F(HashFileTest, FailedLoadKeepsTheTableItsSizeAndEntries) {
    struct Case {
        const char* what;
        uint32_t file_megabytes;
        size_t allocation_limit;
        uint64_t read_limit;
        int read_failure;  // what a read at the limit gives
        const char* reason;
        const char* err;
    };
    // A 4 MB allocation limit rules out the 8 MB table. A 1 MB limit rules out even a 4 MB one, so
    // a load at the table's own size still needs memory of its own and, without it, leaves the
    // current table alone.
    const Case cases[] = {
        {"no memory for a larger table", 8, size_t(4) << 20, UINT64_MAX, EIO, "no memory for 8 MB",
         "ERROR: Hash memory allocate failed 8 MB\n"},
        {"no memory beside the table", 4, size_t(1) << 20, UINT64_MAX, EIO, "no memory for 4 MB",
         "ERROR: Hash memory allocate failed 4 MB\n"},
        {"read error into a larger table", 8, SIZE_MAX, HASH_FILE_HEADER_BYTES + (3 << 20), EIO,
         "cannot read it: an input/output error", ""},
        {"read error at the same size", 4, SIZE_MAX, HASH_FILE_HEADER_BYTES + (1 << 20), EIO,
         "cannot read it: an input/output error", ""},
        {"file shrunk while read", 4, SIZE_MAX, HASH_FILE_HEADER_BYTES + (2 << 20), FILE_ENDED_EARLY,
         "it shrank while it was read", ""},
    };
    fill_table(9, 3);
    hash_table.generation = 44;
    const Key kept = hash_key(12345, 0xBEEF);
    bool found = false;
    // An entry is stored by key after the fill, so the checks below find it by probing as well as
    // by comparing clusters.
    hash_table.probe_hash(kept, found)->save_entry(kept, 77, HASH_EXACT, 14, Move(0x0C1C), 33);
    const TableState before = TableState::now();
    for (const Case& c : cases) {
        const std::string file = path("image.dat");
        // Every entry byte is 0x55, so a partial load would differ from the table in every cluster
        // it reached.
        write_file(file, image_of(c.file_megabytes, '\x55'));
        hash_allocation_limit = c.allocation_limit;
        // The read fails after the header plus 3 MB of the 8 MB file, or plus 1 MB or 2 MB of the
        // 4 MB file. When the read at the limit gives FILE_ENDED_EARLY, the load reports that the
        // file shrank.
        hash_file_read_limit = c.read_limit;
        hash_file_read_failure = c.read_failure;
        const Printed p = printed_by([&] { load_hash_file(file); });
        // The hooks are set back before the checks; TearDown resets only the allocation limit and
        // the fatal exit.
        hash_allocation_limit = SIZE_MAX;
        hash_file_read_limit = UINT64_MAX;
        hash_file_read_failure = EIO;
        EXPECT_EQ(p.out, "info string Hash not loaded from file '" + file + "': " + c.reason + ".\n") << c.what;
        EXPECT_EQ(p.err, c.err) << c.what;
        expect_unchanged(before, c.what);
        // found is set by probe_hash, and the kept entry must still read back value 77 at depth
        // 14.
        const HashEntry* e = hash_table.probe_hash(kept, found);
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(e->read().value, 77) << c.what;
        EXPECT_EQ(e->read().depth, 14) << c.what;
    }
}

TEST_F(HashFileTest, LoadRefusesWhatItOpensUnlessARegularFile) {
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        const char* loaded_from;
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", {{'p', "x.dat", ""}}, "x.dat", "it is not a regular file"},
        {"link to a fifo", {{'p', "pipe", ""}, {'l', "x.dat", "pipe"}}, "x.dat", "it is not a regular file"},
        {"link to a directory", {{'d', "real", ""}, {'l', "x.dat", "real"}}, "x.dat", "it is a directory"},
        {"link to itself", {{'l', "x.dat", "x.dat"}}, "x.dat", "it goes through too many links"},
        {"loop of links", {{'l', "x.dat", "y.dat"}, {'l', "y.dat", "x.dat"}}, "x.dat",
         "it goes through too many links"},
        {"41 links", chain_of_links(41), "c40", "it goes through too many links"},
    };
    fill_table(10, 5);
    const TableState before = TableState::now();
    for (const Case& c : cases) {
        const fs::path folder = dir / std::to_string(folders++);
        fs::create_directory(folder);
        make_nodes(folder, c.nodes);
        // Each case loads from a folder of its own, numbered by the same counter that save_among
        // uses.
        const std::string file = (folder / c.loaded_from).string();
        const Printed p = printed_by([&] { load_hash_file(file); });
        EXPECT_EQ(p.out, "info string Hash not loaded from file '" + file + "': " + c.reason + ".\n") << c.what;
        expect_unchanged(before, c.what);
    }
}

// The path is swapped between a good image and a FIFO over and over while
// it is loaded: each load takes the one it opened, and none waits for a
// writer that never comes.
TEST_F(HashFileTest, LoadNeverWaitsOnAPipeSwappedOntoItsPath) {
    const std::string file = path("Hash.dat"), other = path("other");
    write_file(file, image_of_table());
    ASSERT_EQ(mkfifo(other.c_str(), 0666), 0);
    // The first exchange also tests for RENAME_EXCHANGE support. After it, the image and the FIFO
    // have traded names once, and the swapper keeps trading them.
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "the file system cannot exchange two names";
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    // The swapper loops until it is killed and never returns into the test.
    if (swapper == 0)
        for (;;)
            renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    const pid_t loader = fork();
    if (loader == 0) {
        // Standard output is closed, so the reports of the 300 loads do not reach the test's
        // output.
        close(STDOUT_FILENO);
        for (int i = 0; i < 300; ++i)
            load_hash_file(file);
        // _exit ends the child without running the test framework's shutdown a second time.
        _exit(0);
    }
    // a generous guard: a hung load would never end
    int status = -1;
    pid_t ended = 0;
    // Polls every 10 ms for up to 60000 ms. A failed fork leaves loader at -1 and skips the wait.
    for (int waited = 0; loader > 0 && ended == 0 && waited < 60000; waited += 10) {
        ended = waitpid(loader, &status, WNOHANG);
        if (ended == 0)
            usleep(10000);
    }
    // A loader that is still running is killed and reaped, so no process outlives the test.
    if (loader > 0 && ended == 0) {
        kill(loader, SIGKILL);
        waitpid(loader, nullptr, 0);
    }
    // The swapper is stopped before any assertion, so a failed check cannot leave it running.
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    ASSERT_GT(loader, 0);
    EXPECT_EQ(ended, loader) << "a load waited on the pipe";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(HashFileTest, EmptyPathNamesNoFile) {
    fill_table(11, 5);
    const TableState before = TableState::now();
    const std::vector<std::string> tree = tree_of(dir);
    // An empty name is refused by both the save and the load, with no file named in the report.
    EXPECT_EQ(printed_by([] { save_hash_file(""); }).out, "info string Hash not saved: no file is named.\n");
    EXPECT_EQ(printed_by([] { load_hash_file(""); }).out, "info string Hash not loaded: no file is named.\n");
    expect_unchanged(before, "empty path");
    EXPECT_EQ(tree_of(dir), tree);
}

mode_t mode_of(const std::string& file) {
    struct stat info{};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    // Permission bits only, with the file type bits masked off.
    return info.st_mode & 07777;
}

// The mask the tests create files under, restored afterwards.
struct Umask {
    const mode_t previous;
    // umask returns the old mask, which the destructor restores.
    explicit Umask(mode_t mask) : previous(umask(mask)) {}
    ~Umask() { umask(previous); }
};

TEST_F(HashFileTest, ReplacedFileKeepsItsPermissionBits) {
    // Under mask 022, a new image is expected to come out as 0644.
    const Umask mask(022);
    const std::string image = image_of_table();
    struct Case {
        const char* what;
        mode_t before;  // 0: no file yet
        mode_t after;
    };
    // An existing file's bits carry over to the replacement, even the executable 0751.
    const Case cases[] = {
        {"new file", 0, 0644},
        {"private", 0600, 0600},
        {"shared with the group", 0660, 0660},
        {"readable by all", 0644, 0644},
        {"executable, oddly", 0751, 0751},
    };
    for (const Case& c : cases) {
        const std::string file = path("modes.dat");
        // The file is removed first, so the new-file case really has none and each later case
        // starts from its own mode.
        fs::remove(file);
        if (c.before != 0) {
            write_file(file, "old");
            ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        }
        const Printed p = printed_by([&] { save_hash_file(file); });
        EXPECT_EQ(p.out, "info string Hash saved to file '" + file + "'.\n") << c.what;
        EXPECT_TRUE(file_bytes(file) == image) << c.what;
        EXPECT_EQ(mode_of(file), c.after) << c.what;
    }
}

TEST_F(HashFileTest, ReadOnlyTargetIsRefusedAndLeftAsItWas) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        const char* saved_to;
        const char* protected_file;
    };
    const Case cases[] = {
        {"file", {{'f', "x.dat", "old"}}, "x.dat", "x.dat"},
        {"through a link", {{'f', "real/x.dat", "old"}, {'l', "link.dat", "real/x.dat"}}, "link.dat", "real/x.dat"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / std::to_string(folders++);
        fs::create_directory(folder);
        make_nodes(folder, c.nodes);
        const std::string kept = (folder / c.protected_file).string();
        // 0400 is set on the file itself, reached through the link in the second case. The folder
        // stays writable and only the target is protected.
        ASSERT_EQ(chmod(kept.c_str(), 0400), 0);
        const std::vector<std::string> before = tree_of(folder);
        const std::string file = (folder / c.saved_to).string();
        const Printed p = printed_by([&] { save_hash_file(file); });
        EXPECT_EQ(p.out, "info string Hash not saved to file '" + file + "': it is read-only.\n") << c.what;
        EXPECT_TRUE(file_bytes(kept) == "old") << c.what;
        EXPECT_EQ(mode_of(kept), 0400u) << c.what;
        // Nor does a temporary file remain in the folder.
        EXPECT_EQ(tree_of(folder), before) << c.what;
    }
}

TEST_F(HashFileTest, SaveThatCannotCreateItsFileSaysWhy) {
    // A folder that does not exist makes the save fail before any file is made.
    const std::string missing = path("no such folder/x.dat");
    Printed p = printed_by([&] { save_hash_file(missing); });
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + missing +
                         "': cannot create a file beside it: there is no such folder.\n");
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write in any folder";
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    // 0500 lets the folder be read and entered but not written, so no file can be created beside
    // the target.
    ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
    const std::string file = (locked / "x.dat").string();
    p = printed_by([&] { save_hash_file(file); });
    // Write permission is given back at once, so the folder can be listed and later removed.
    chmod(locked.c_str(), 0700);
    EXPECT_EQ(p.out, "info string Hash not saved to file '" + file + "': cannot create a file beside it: no permission.\n");
    EXPECT_TRUE(fs::is_empty(locked));
}

// Runs the save of path in a child process whose files may grow to no more
// than limit bytes, the limit's signal ignored, so that the write fails as
// on a full disk; what the child printed, empty when it did not end.
std::string save_under_file_size_limit(const std::string& path, rlim_t limit) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return "no pipe";
    // The limit is set only in the child, so the test process keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // The child's standard output goes into the pipe, for the parent to read.
        dup2(pipe_ends[1], STDOUT_FILENO);
        signal(SIGXFSZ, SIG_IGN);
        rlimit size{};
        getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = limit;
        // Exit code 2 when the limit cannot be set, which the parent reports as a bad end.
        if (setrlimit(RLIMIT_FSIZE, &size) != 0)
            _exit(2);
        save_hash_file(path);
        // _exit does not flush stdio, so the report is flushed first.
        std::cout.flush();
        _exit(0);
    }
    // The parent closes its write end; otherwise read would never see end of file.
    close(pipe_ends[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(pipe_ends[0]);
    int status = 0;
    // A failed fork also lands here: read sees end of file at once and waitpid fails.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child did not end well";
    return out;
}

// A save whose writes the system cuts short says why and keeps the old
// image, wherever in the image the cut falls; an image that just fits saves.
TEST_F(HashFileTest, SaveBeyondTheFileSizeLimitSaysWhyAndKeepsTheOldImage) {
    fill_table(13, 9);
    const std::string earlier = image_of_table();
    fill_table(14, 9);
    const std::string image = image_of_table();
    const std::string file = path("limited.dat");
    const std::string refused = "info string Hash not saved to file '" + file +
                                "': cannot write it: the file would be larger than the system allows.\n";
    struct Case {
        const char* what;
        rlim_t limit;
        bool fits;
    };
    // The limits cut the write at no byte, right after the 12-byte header, 1 MB into the body, one
    // byte short of the end, or not at all.
    const Case cases[] = {
        {"no byte", 0, false},
        {"the header only", HASH_FILE_HEADER_BYTES, false},
        {"inside the first block", HASH_FILE_HEADER_BYTES + (1 << 20), false},
        {"all but the last byte", image.size() - 1, false},
        {"the whole image", image.size(), true},
    };
    for (const Case& c : cases) {
        // The earlier image is planted again before each case, so one case's result cannot change
        // the next.
        write_file(file, earlier);
        const std::vector<std::string> before = tree_of(dir);
        const std::string out = save_under_file_size_limit(file, c.limit);
        if (c.fits) {
            EXPECT_EQ(out, "info string Hash saved to file '" + file + "'.\n") << c.what;
            EXPECT_TRUE(file_bytes(file) == image) << c.what;
        } else {
            EXPECT_EQ(out, refused) << c.what;
            EXPECT_TRUE(file_bytes(file) == earlier) << c.what;
            // No temporary file is left behind by the refused write.
            EXPECT_EQ(tree_of(dir), before) << c.what;
        }
    }
}

// Bytes written so far to a new file that child holds open in folder (not
// the file it replaces, which it may open to look at), or -1 while it holds
// none there.
off_t bytes_held_open(pid_t child, const std::string& folder, const std::string& replaced) {
    const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
    std::error_code ec;
    // The error-code overloads make a child that exits midway end the scan with -1 instead of
    // throwing.
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::read_symlink(it->path(), ec);
        // Only descriptors pointing into folder count, and the file being replaced is skipped
        // because the save may open it.
        if (ec || target.string().rfind(folder + "/", 0) != 0 || target == replaced)
            continue;
        struct stat info{};
        // stat through the descriptor's link reaches the open file and gives its size so far.
        if (stat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return info.st_size;
    }
    return -1;
}

// As a GUI kills an engine that does not quit in time: the save ends midway,
// and the folder holds what it held before, the old image untouched.
TEST_F(HashFileTest, SaveKilledMidwayLeavesTheFolderAsItWas) {
    {
        // Probes for O_TMPFILE in the directory and closes the probe at once; without it, the test
        // is skipped.
        const int probe = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (probe < 0)
            GTEST_SKIP() << "no files without a name here; a named temporary file stands in";
        close(probe);
    }
    const std::string file = path("Hash.dat");
    write_file(file, image_of_table());
    const std::string earlier = file_bytes(file);
    const std::vector<std::string> before = tree_of(dir);
    bool killed = false;
    // Up to three tries, in case a save ends before it can be caught.
    for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(STDOUT_FILENO);
            // A 256 MB table makes the write long enough to be caught midway.
            hash_table.set_hash_size(256, true);
            fill_table(12, 64);
            save_hash_file(file);
            _exit(0);
        }
        int status = 0;
        // Polls without sleeping for as long as the child runs.
        while (waitpid(child, &status, WNOHANG) == 0) {
            // killed once the image has begun to grow, before it is complete
            if (bytes_held_open(child, dir, file) > 0) {
                killed = kill(child, SIGKILL) == 0;
                waitpid(child, &status, 0);
                break;
            }
        }
        // Counts only a child that actually died from the signal, not one that had already
        // finished.
        killed = killed && WIFSIGNALED(status);
    }
    ASSERT_TRUE(killed) << "every save ended before it could be killed";
    // No new file, temporary or otherwise, remains, and the old image is byte for byte as it was.
    EXPECT_EQ(tree_of(dir), before);
    EXPECT_TRUE(file_bytes(file) == earlier);
}

}  // namespace
