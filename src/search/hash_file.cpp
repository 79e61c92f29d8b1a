#include "search/hash_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <system_error>

#include "base/output.h"

// The clusters go to disk as they lie in memory, which is the file's
// little-endian layout only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);
static_assert(HASH_FILE_BLOCK_BYTES % HASH_CLUSTER_BYTES == 0 &&
              uint64_t(MIN_HASH_CLUSTERS) * HASH_CLUSTER_BYTES % HASH_FILE_BLOCK_BYTES == 0);

namespace {

constexpr uint32_t CLUSTERS_PER_BLOCK = uint32_t(HASH_FILE_BLOCK_BYTES / HASH_CLUSTER_BYTES);
// As many links as the system follows in one path before it gives up.
constexpr int MAX_LINKS_FOLLOWED = 40;
// Names tried for the temporary file while others stand in the way.
constexpr int TEMPORARY_NAME_TRIES = 100;

void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_u32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void say(const std::string& text) { print_line("info string " + text); }

void not_saved(const std::string& path, const std::string& reason) {
    say("Hash not saved to file '" + path + "': " + reason + ".");
}

void not_loaded(const std::string& path, const std::string& reason) {
    say("Hash not loaded from file '" + path + "': " + reason + ".");
}

// Writes straight to a file descriptor: the image comes in a few large
// pieces, which a buffer would only copy.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd_, data + done, size_t(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    int fd_;
};

// Why a file of this kind holds no image, or nullptr for a regular file: a
// pipe or a device would be replaced by a save, or block a load or never end.
const char* not_a_file(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    return type == file_type::regular     ? nullptr
           : type == file_type::directory ? "it is a directory"
                                          : "it is not a regular file";
}

// The file a save replaces: path with its links followed (a link's target
// is relative to the link's own folder), or why there is none. A file that
// does not exist yet is fine; one that cannot be looked at is left to the
// creation of the temporary file to report.
struct SaveTarget {
    std::filesystem::path file;
    const char* fault = nullptr;
};

SaveTarget save_target(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path file = path;
    for (int followed = 0;; ++followed) {
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(file, ec).type();
        if (type == fs::file_type::not_found || type == fs::file_type::none)
            return {file};
        if (type != fs::file_type::symlink)
            return {file, not_a_file(type)};
        if (followed == MAX_LINKS_FOLLOWED)
            return {file, "it goes through too many links"};
        const fs::path target = fs::read_symlink(file, ec);
        if (ec)
            return {file};
        file = file.parent_path() / target;
    }
}

// A new file beside file, opened for writing; -1 when none can be made.
// Exclusive creation: whatever already has the name, a file or a link, is
// never written to, and another name is tried. name is the last one tried.
int create_temporary(const std::string& file, std::string& name) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        name = file + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

bool write_hash_image(std::ostream& out, const HashTable& table) {
    unsigned char header[HASH_FILE_HEADER_BYTES] = {};
    put_u32(header, uint32_t(table.megabytes()));
    header[7] = table.generation;
    put_u32(header + 8, table.cluster_count);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const char* data = reinterpret_cast<const char*>(table.clusters);
    for (uint32_t block = 0; out && block < table.cluster_count / CLUSTERS_PER_BLOCK; ++block)
        out.write(data + block * HASH_FILE_BLOCK_BYTES, std::streamsize(HASH_FILE_BLOCK_BYTES));
    return bool(out);
}

bool read_hash_header(std::istream& in, HashFileHeader& header) {
    unsigned char bytes[HASH_FILE_HEADER_BYTES];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    header.megabytes = get_u32(bytes);
    header.zero[0] = bytes[4], header.zero[1] = bytes[5], header.zero[2] = bytes[6];
    header.generation = bytes[7];
    header.cluster_count = get_u32(bytes + 8);
    return true;
}

const char* hash_header_fault(const HashFileHeader& header, uint64_t file_length) {
    if (header.zero[0] || header.zero[1] || header.zero[2])
        return "it is not a hash file";
    if (header.megabytes < uint32_t(MIN_HASH_MB) || header.megabytes > uint32_t(MAX_HASH_MB) ||
        !std::has_single_bit(header.megabytes))
        return "its size field is not a power of two from 4 to 2048 MB";
    if (uint64_t(header.cluster_count) * HASH_CLUSTER_BYTES != uint64_t(header.megabytes) << MEGABYTE_SHIFT)
        return "its cluster count does not match its size";
    const uint64_t expected = HASH_FILE_HEADER_BYTES + uint64_t(header.cluster_count) * HASH_CLUSTER_BYTES;
    if (file_length < expected)
        return "the file is truncated";
    if (file_length > expected)
        return "the file is longer than its header says";
    return nullptr;
}

bool read_hash_image(std::istream& in, HashTable& table) {
    char* data = reinterpret_cast<char*>(table.clusters);
    for (uint32_t block = 0; block < table.cluster_count / CLUSTERS_PER_BLOCK; ++block)
        if (!in.read(data + block * HASH_FILE_BLOCK_BYTES, std::streamsize(HASH_FILE_BLOCK_BYTES)))
            return false;
    return true;
}

void save_hash_file(const std::string& path) {
    if (hash_table.cluster_count == 0) {
        not_saved(path, "there is no table");
        return;
    }
    const SaveTarget target = save_target(path);
    if (target.fault) {
        not_saved(path, target.fault);
        return;
    }
    // an earlier good file is replaced only by a complete one
    std::string temporary;
    const int fd = create_temporary(target.file.string(), temporary);
    if (fd < 0) {
        not_saved(path, "cannot create '" + temporary + "'");
        return;
    }
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    bool written = write_hash_image(out, hash_table);
    written = ::close(fd) == 0 && written;
    std::error_code ec;
    if (written)
        std::filesystem::rename(temporary, target.file, ec);
    if (!written || ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        not_saved(path, written ? "cannot replace it" : "write error");
        return;
    }
    say("Hash saved to file '" + path + "'.");
}

void load_hash_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        not_loaded(path, "there is no such file");
        return;
    }
    if (const char* fault = not_a_file(status.type())) {
        not_loaded(path, fault);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        not_loaded(path, "it cannot be opened");
        return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) {
        not_loaded(path, "it cannot be read");
        return;
    }
    const uint64_t length = uint64_t(end);
    if (length == 0) {
        not_loaded(path, "the file is empty");
        return;
    }
    HashFileHeader header;
    if (!read_hash_header(in, header)) {
        not_loaded(path, "the header is incomplete");
        return;
    }
    if (const char* fault = hash_header_fault(header, length)) {
        not_loaded(path, fault);
        return;
    }

    // From here on the table changes.
    const int previous = hash_table.megabytes();
    if (hash_table.resize_hash(int(header.megabytes), false) == 0) {
        not_loaded(path, "no memory for " + std::to_string(header.megabytes) + " MB");
        // never leave the search without a table
        hash_table.set_hash_size(previous > 0 ? previous : MIN_HASH_MB, true);
        return;
    }
    hash_table.generation = header.generation & HASH_GENERATION_MASK;
    if (!read_hash_image(in, hash_table)) {
        not_loaded(path, "read error");
        hash_table.clear();  // no half-loaded table
        return;
    }
    say("Hash loaded from file '" + path + "'.");
}
