#include "search/hash_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <utility>

#include "base/files.h"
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

void not_saved(const std::string& path, const std::string& reason) {
    print_info_string("Hash not saved to file '" + path + "': " + reason + ".");
}

void not_loaded(const std::string& path, const std::string& reason) {
    print_info_string("Hash not loaded from file '" + path + "': " + reason + ".");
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
        // a pipe or a device would be replaced by a save
        struct stat info;
        if (::lstat(file.c_str(), &info) != 0)
            return {file};
        if (!S_ISLNK(info.st_mode))
            return {file, kind_fault(info.st_mode)};
        if (followed == MAX_LINKS_FOLLOWED)
            return {file, "it goes through too many links"};
        std::error_code ec;
        const fs::path target = fs::read_symlink(file, ec);
        if (ec)
            return {file};
        file = file.parent_path() / target;
    }
}

// Tries the names of a temporary file beside file, in turn, while
// make(name) answers that the name is taken (EEXIST): the last answer, 0 or
// an error number, with the last name tried in name.
template <class Make>
int on_a_temporary_name(const std::string& file, std::string& name, Make make) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        name = file + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp";
        const int error = make(name);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Gives the anonymous file fd the name; 0 or the error number. Through
// /proc, which any user may do, else by the descriptor itself, which the
// system may keep to privileged users.
int link_anonymous(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == EEXIST)
        return error;
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return errno == ENOENT || errno == EPERM ? error : errno;
}

// The errors of a system or file system that cannot give an anonymous file
// a name (no /proc, no privilege for the descriptor's own link), where the
// save falls back to a named temporary file.
bool cannot_name_anonymous(int error) {
    return error == ENOENT || error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == EINVAL;
}

std::string temporary_error_text(int error) {
    return error == EEXIST ? "every name for it is taken" : creation_error_text(error);
}

// The image through out, its file given the permission bits mode when it
// is not -1, and all of it on the disk before the file gets its name: after
// a power loss the name holds the old image or the new, never a part. Empty,
// or why not.
std::string write_durably(FileWriteBuf& out, int mode) {
    if (mode >= 0 && ::fchmod(out.fd(), mode_t(mode)) != 0)
        return "its permissions cannot be set";
    std::ostream stream(&out);
    if (!write_hash_image(stream, hash_table) || !out.sync_to_disk())
        return "cannot write it: " + file_error_text(out.error());
    return {};
}

// The folder that holds file.
std::string folder_of(const std::string& file) {
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    return parent.empty() ? "." : parent.string();
}

// So that the new name itself survives a power loss.
void sync_folder(const std::string& folder) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.is_open())
        ::fsync(dir.fd());
}

// What a save needs to know of the file it replaces.
struct Replaced {
    bool exists = false;
    int mode = -1;  // its permission bits, which the new image takes
    std::string fault;
};

Replaced replaced_file(const std::string& file) {
    Replaced r;
    const OpenedFile opened = open_regular_file(file, O_WRONLY);
    if (!opened.file.is_open()) {
        // not there yet is fine; a file the user may not write stays as it
        // is, and a folder on the way that may not be searched says so
        struct stat info;
        if (opened.error == EACCES)
            r.fault = ::stat(file.c_str(), &info) == 0 ? "it is read-only" : file_error_text(errno);
        else if (opened.error != ENOENT)
            r.fault = opened.fault;
        return r;
    }
    r.exists = true;
    r.mode = opened.mode;
    return r;
}

enum class SaveStep { DONE, FAILED, NO_ANONYMOUS_FILE };

// The save through a file without a name until it is complete, so that a
// save cut short leaves nothing behind. NO_ANONYMOUS_FILE when the system
// or the file system cannot make or name one; fault says why it FAILED.
SaveStep save_anonymously(const std::string& file, const Replaced& replaced, std::string& fault) {
    FileDescriptor anonymous(::open(folder_of(file).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!anonymous.is_open()) {
        const int error = errno;
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)
            return SaveStep::NO_ANONYMOUS_FILE;
        fault = "cannot create a file beside it: " + creation_error_text(error);
        return SaveStep::FAILED;
    }
    FileWriteBuf out(std::move(anonymous));
    fault = write_durably(out, replaced.mode);
    if (!fault.empty())
        return SaveStep::FAILED;
    // a name cannot be linked over: a new file takes it at once, an old one
    // is replaced by a rename from a temporary name
    if (!replaced.exists) {
        const int error = link_anonymous(out.fd(), file);
        if (error == 0)
            return SaveStep::DONE;
        if (cannot_name_anonymous(error))
            return SaveStep::NO_ANONYMOUS_FILE;
        if (error != EEXIST) {
            fault = "cannot create '" + file + "': " + creation_error_text(error);
            return SaveStep::FAILED;
        }
    }
    std::string temporary;
    const int named = on_a_temporary_name(file, temporary, [&](const std::string& name) {
        return link_anonymous(out.fd(), name);
    });
    if (named != 0) {
        if (cannot_name_anonymous(named))
            return SaveStep::NO_ANONYMOUS_FILE;
        fault = "cannot create '" + temporary + "': " + temporary_error_text(named);
        return SaveStep::FAILED;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        fault = "cannot replace it: " + file_error_text(error);
        ::unlink(temporary.c_str());
        return SaveStep::FAILED;
    }
    return SaveStep::DONE;
}

// Where there is no anonymous file: a named temporary file, renamed over
// the target once complete. Exclusive creation: whatever already has a
// name, a file or a link, is never written to, and another name is tried.
bool save_by_name(const std::string& file, const Replaced& replaced, std::string& fault) {
    std::string temporary;
    FileWriteBuf out;
    const int error = on_a_temporary_name(file, temporary, [&](const std::string& name) {
        FileDescriptor made(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!made.is_open())
            return errno;
        out.attach(std::move(made));
        return 0;
    });
    if (error != 0) {
        fault = "cannot create '" + temporary + "': " + temporary_error_text(error);
        return false;
    }
    fault = write_durably(out, replaced.mode);
    if (fault.empty()) {
        if (::rename(temporary.c_str(), file.c_str()) == 0)
            return true;
        fault = "cannot replace it: " + file_error_text(errno);
    }
    ::unlink(temporary.c_str());
    return false;
}

struct HashFileHeader {
    uint32_t megabytes = 0;
    uint8_t zero[3] = {0, 0, 0};
    uint8_t generation = 0;
    uint32_t cluster_count = 0;
};

HashFileHeader parse_header(const unsigned char* bytes) {
    HashFileHeader header;
    header.megabytes = get_u32(bytes);
    header.zero[0] = bytes[4], header.zero[1] = bytes[5], header.zero[2] = bytes[6];
    header.generation = bytes[7];
    header.cluster_count = get_u32(bytes + 8);
    return header;
}

// Why a header does not describe a sound image of file_length bytes, or
// nullptr when it does.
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

// Why a read of the image failed. The length was measured when the file
// was opened, so a file that ends before it has shrunk since.
std::string read_fault(int outcome) {
    return outcome == FILE_ENDED_EARLY ? "it shrank while it was read" : "cannot read it: " + file_error_text(outcome);
}

}  // namespace

int read_hash_image(int fd, HashTable& table) {
    char* data = reinterpret_cast<char*>(table.clusters);
    for (uint64_t at = 0; at < uint64_t(table.cluster_count) * HASH_CLUSTER_BYTES; at += HASH_FILE_BLOCK_BYTES) {
        const uint64_t offset = HASH_FILE_HEADER_BYTES + at;
        if (offset + HASH_FILE_BLOCK_BYTES > hash_file_read_limit)
            return hash_file_read_failure;
        if (const int outcome = read_all_at(fd, data + at, HASH_FILE_BLOCK_BYTES, offset))
            return outcome;
    }
    return 0;
}

uint64_t hash_file_read_limit = UINT64_MAX;
int hash_file_read_failure = EIO;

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

void save_hash_file(const std::string& path) {
    if (!names_a_file(path)) {
        print_info_string("Hash not saved: no file is named.");
        return;
    }
    if (hash_table.cluster_count == 0) {
        not_saved(path, "there is no table");
        return;
    }
    const SaveTarget target = save_target(path);
    if (target.fault) {
        not_saved(path, target.fault);
        return;
    }
    const std::string file = target.file.string();
    const Replaced replaced = replaced_file(file);
    if (!replaced.fault.empty()) {
        not_saved(path, replaced.fault);
        return;
    }
    // an earlier good file is replaced only by a complete one
    std::string fault;
    SaveStep step = save_anonymously(file, replaced, fault);
    if (step == SaveStep::NO_ANONYMOUS_FILE)
        step = save_by_name(file, replaced, fault) ? SaveStep::DONE : SaveStep::FAILED;
    if (step == SaveStep::FAILED) {
        not_saved(path, fault);
        return;
    }
    sync_folder(folder_of(file));
    print_info_string("Hash saved to file '" + path + "'.");
}

void load_hash_file(const std::string& path) {
    if (!names_a_file(path)) {
        print_info_string("Hash not loaded: no file is named.");
        return;
    }
    // opened before it is looked at: a name swapped in between can neither
    // block the load nor slip past the checks
    const OpenedFile opened = open_regular_file(path, O_RDONLY);
    if (!opened.file.is_open()) {
        not_loaded(path, opened.fault);
        return;
    }
    const int fd = opened.file.fd();
    const uint64_t length = opened.size;
    if (const char* fault = short_file_fault(length, HASH_FILE_HEADER_BYTES, "the header is incomplete")) {
        not_loaded(path, fault);
        return;
    }
    unsigned char bytes[HASH_FILE_HEADER_BYTES];
    if (const int outcome = read_all_at(fd, bytes, sizeof bytes, 0)) {
        not_loaded(path, read_fault(outcome));
        return;
    }
    const HashFileHeader header = parse_header(bytes);
    if (const char* fault = hash_header_fault(header, length)) {
        not_loaded(path, fault);
        return;
    }

    // The image goes into a table of its own, which replaces the current
    // one only once complete: a load that fails keeps every entry.
    HashTable incoming;
    if (!incoming.allocate_clusters(header.cluster_count)) {
        not_loaded(path, "no memory for " + std::to_string(header.megabytes) + " MB");
        return;
    }
    incoming.generation = header.generation & HASH_GENERATION_MASK;
    if (const int outcome = read_hash_image(fd, incoming)) {
        not_loaded(path, read_fault(outcome));
        return;
    }
    const bool resized = incoming.cluster_count != hash_table.cluster_count;
    hash_table.swap(incoming);
    if (resized)
        print_info_string("Hash " + std::to_string(hash_table.megabytes()) + " MB");
    print_info_string("Hash loaded from file '" + path + "'.");
}
