// Files that a user names (logs, the book, the hash image, tablebases):
// opened without waiting, and kept only when what was opened is a regular
// file, so that a pipe, a device or a directory under the name can neither
// block the engine nor be written to.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <streambuf>
#include <string>
#include <utility>

// A descriptor that closes itself when it goes; moved, never copied.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    // errno stays as it was, so that a caller's error number survives the scope's end
    ~FileDescriptor();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Closes it now: 0, or the error number of a close that failed (some
    // file systems report a lost write only there).
    int close();

private:
    int fd_ = -1;
};

// An open of a user's file: the file and what the open learnt of it, or no
// file and why in the engine's own words ("there is no such file", "it is
// a directory", ...).
struct OpenedFile {
    FileDescriptor file;
    uint64_t size = 0;  // as the open found it
    int mode = 0;       // its permission bits
    std::string fault;
    int error = 0;  // the system's error number, 0 when the kind was refused
};

// The engine's file names use forward slashes: a backslash in a name or a
// folder list from Windows becomes one, in place.
std::string& to_forward_slashes(std::string& name);

// Whether a file option's value names a file: not blank, and not "<empty>",
// which the interfaces send for no file.
bool names_a_file(const std::string& name);

// A notice about a named file that cannot be used, given once for a name:
// again only for another name, or after forget() (the name worked).
class FileNotice {
public:
    // Prints "info string " + text unless name had the last notice.
    void give(const std::string& name, const std::string& text);
    void forget() { last_.clear(); }

private:
    std::string last_;
};

// Opens path with the open(2) flags given (O_NONBLOCK and O_CLOEXEC are
// added, O_NONBLOCK removed again once the file proved regular). A name
// that is plainly no regular file is refused before the open, since opening
// a device can set it going; the check that counts is made on the open file
// itself, so a name swapped between a look and the open changes nothing.
// With O_CREAT a missing file is made, so "no such file" means its folder:
// the fault then says "there is no such folder".
OpenedFile open_regular_file(const std::string& path, int flags, int mode = 0666);

// Why a file of this mode is refused (a directory, a pipe, a device), or
// nullptr for a regular file.
const char* kind_fault(unsigned mode);

// As open_regular_file(path, O_RDONLY), but a pipe is taken too: opened
// without waiting, so that one without a writer reads as empty at once;
// with a writer its reads wait for the data as a file's would.
OpenedFile open_file_or_pipe(const std::string& path);

// The engine's words for an error number of the file system.
std::string file_error_text(int error);
// The same for the making of a file, where "no such file" means its folder.
std::string creation_error_text(int error);

// Why a file of size bytes is too short for its least bytes: "it is empty",
// else short_fault; nullptr when it is long enough.
const char* short_file_fault(uint64_t size, uint64_t least, const char* short_fault);

// Writes whole buffers to a descriptor, retrying after a signal: 0, or the
// error number of the write that failed.
int write_all(int fd, const char* data, size_t count);

// read_all_at's answer when the file ended before the bytes asked for.
constexpr int FILE_ENDED_EARLY = -1;

// Reads count bytes at offset: 0, the error number of the read that failed,
// or FILE_ENDED_EARLY.
int read_all_at(int fd, void* data, size_t count, uint64_t offset);

// Appends everything up to the end of the file to text; false on an error.
bool read_to_end(int fd, std::string& text);

// A buffered output stream buffer over a descriptor it owns; large pieces
// bypass the buffer. A failed write makes every later write and sync fail.
class FileWriteBuf : public std::streambuf {
public:
    FileWriteBuf() { setp(buffer, buffer + sizeof buffer); }
    explicit FileWriteBuf(FileDescriptor file) : FileWriteBuf() { attach(std::move(file)); }
    ~FileWriteBuf() override { close_file(); }
    FileWriteBuf(const FileWriteBuf&) = delete;
    FileWriteBuf& operator=(const FileWriteBuf&) = delete;

    // Takes file (closing any file held before).
    void attach(FileDescriptor file);
    // Flushes and closes; false when a write or the close failed.
    bool close_file();
    // Flushes, then puts everything written on the disk; false when a write
    // or that failed.
    bool sync_to_disk();
    bool is_open() const { return file_.is_open(); }
    int fd() const { return file_.fd(); }
    // The error number of the first write, sync or close that failed; 0
    // while none did.
    int error() const { return error_; }

protected:
    int sync() override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;

private:
    bool flush_buffer();
    // Writes past the buffer, keeping the first error.
    bool write_out(const char* data, size_t count);

    FileDescriptor file_;
    int error_ = 0;
    char buffer[4096];
};
