// Files that a user names (logs, the book, the hash image, tablebases):
// opened without waiting, and kept only when what was opened is a regular
// file, so that a pipe, a device or a directory under the name can neither
// block the engine nor be written to.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <streambuf>
#include <string>

// An open of a user's file: the descriptor, or -1 and why in the engine's
// own words ("there is no such file", "it is a directory", ...).
struct OpenedFile {
    int fd = -1;
    std::string fault;
    int error = 0;  // the system's error number, 0 when the kind was refused
};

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

// As open_regular_file(path, O_RDONLY), but a pipe is taken too: opened
// without waiting, so that one without a writer reads as empty at once;
// with a writer its reads wait for the data as a file's would.
OpenedFile open_file_or_pipe(const std::string& path);

// The engine's words for an error number of the file system.
std::string file_error_text(int error);

// Writes whole buffers to a descriptor, retrying after a signal; false when
// the system took fewer bytes than given.
bool write_all(int fd, const char* data, size_t count);

// Reads count bytes at offset; false when fewer came.
bool read_all_at(int fd, void* data, size_t count, uint64_t offset);

// Appends everything up to the end of the file to text; false on an error.
bool read_to_end(int fd, std::string& text);

// A buffered output stream buffer over a descriptor it owns; large pieces
// bypass the buffer. A failed write makes every later write and sync fail.
class FileWriteBuf : public std::streambuf {
public:
    FileWriteBuf() { setp(buffer, buffer + sizeof buffer); }
    ~FileWriteBuf() override { close_file(); }
    FileWriteBuf(const FileWriteBuf&) = delete;
    FileWriteBuf& operator=(const FileWriteBuf&) = delete;

    // Takes fd (closing any file held before).
    void attach(int fd);
    // Flushes and closes; false when a write or the close failed.
    bool close_file();
    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return failed_; }

protected:
    int sync() override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;

private:
    bool flush_buffer();

    int fd_ = -1;
    bool failed_ = false;
    char buffer[4096];
};
