/*
 * Opens user-named files through one routine that checks the kind twice: by name before the open,
 * and on the descriptor after it. It hands back an OpenedFile whose FileDescriptor closes itself.
 * file_error_text and creation_error_text turn error numbers into the engine's phrases, and the
 * open routine uses them for its own faults. The read and write helpers retry after signals and
 * report an error number instead of throwing. FileWriteBuf buffers stream output in its own array,
 * sends pieces that do not fit straight to write_all, and keeps the first error so later flushes,
 * syncs and the close report it.
 */
#include "base/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/output.h"

// Closes the held descriptor first, then takes other's and leaves other empty, so one object owns
// the number; the self-check stops a self-move from closing the descriptor it is about to keep.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// The close result is dropped here, so a caller that needs a late write error must call close()
// itself before the scope ends.
FileDescriptor::~FileDescriptor() {
    const int error = errno;
    close();
    errno = error;
}

// A negative fd_ means nothing is held, so a second close returns 0 and never closes a number that
// another open has since reused.
int FileDescriptor::close() {
    if (fd_ < 0)
        return 0;
    // after EINTR the descriptor is gone all the same
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0 || errno == EINTR ? 0 : errno;
}

// Example: a directory's mode gives "it is a directory"; a FIFO's or a character device's mode
// gives "it is not a regular file".
const char* kind_fault(unsigned mode) {
    return S_ISREG(mode) ? nullptr : S_ISDIR(mode) ? "it is a directory" : "it is not a regular file";
}

namespace {

// What the opener takes: a regular file, and a pipe where pipes is set.
bool taken_kind(unsigned mode, bool pipes) { return S_ISREG(mode) || (pipes && S_ISFIFO(mode)); }

// Both public openers run through here, and pipes decides whether a FIFO is taken beside a regular
// file. Every failing return leaves opened.file closed, and error stays 0 when only the kind was
// refused.
OpenedFile open_user_file(const std::string& path, int flags, int mode, bool pipes) {
    OpenedFile opened;
    if (path.empty()) {
        opened.fault = "no file is named";
        return opened;
    }
    // A device is refused before it is opened, since an open alone can set
    // one going; the check on the open file below holds against a swap.
    struct stat named;
    // A failed stat is not a refusal: the open below then reports the real error, such as ENOENT,
    // or creates the file under O_CREAT.
    if (::stat(path.c_str(), &named) == 0 && !taken_kind(named.st_mode, pipes)) {
        opened.fault = kind_fault(named.st_mode);
        return opened;
    }
    // O_NONBLOCK keeps the open of a FIFO with no other end from waiting, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and the loop repeats an open that a signal
    // interrupted.
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.error = errno;
        // a pipe opened for writing without a reader: refused, not waited for
        opened.fault = opened.error == ENXIO ? "it is not a regular file"
                       : (flags & O_CREAT) ? creation_error_text(opened.error)
                                               : file_error_text(opened.error);
        return opened;
    }
    // From here on, file closes the descriptor on every early return.
    FileDescriptor file(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        opened.error = errno;
        opened.fault = file_error_text(opened.error);
        return opened;
    }
    // This is the deciding kind check, made on what was actually opened, so a name replaced after
    // the stat above is caught here.
    if (!taken_kind(info.st_mode, pipes)) {
        opened.fault = kind_fault(info.st_mode);
        return opened;
    }
    // reads and writes wait as a file's do: a pipe's reads for its
    // writer's data, and with no writer left they end at once
    const int status = ::fcntl(fd, F_GETFL);
    // If the flags cannot be read, the descriptor stays non-blocking and the open still succeeds.
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    opened.file = std::move(file);
    // st_size at the moment of the open; later writes by others can make the file outgrow it.
    opened.size = uint64_t(info.st_size);
    // Only the nine permission bits are kept, without the file-type and set-id bits.
    opened.mode = int(info.st_mode & 0777);
    return opened;
}

}  // namespace

// The flags pass through unchanged, and mode matters only when they include O_CREAT.
OpenedFile open_regular_file(const std::string& path, int flags, int mode) {
    return open_user_file(path, flags, mode, false);
}

// Read-only and never creating, so the mode of 0 is never used.
OpenedFile open_file_or_pipe(const std::string& path) { return open_user_file(path, O_RDONLY, 0, true); }

// Changes the caller's string in place and returns the same reference, so the call can sit inside
// an expression.
std::string& to_forward_slashes(std::string& name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// A string of only spaces, tabs and newlines names no file, and neither does an empty one, because
// find_first_not_of then returns npos.
bool names_a_file(const std::string& name) {
    return name.find_first_not_of(" \t\n") != std::string::npos && name != "<empty>";
}

// Only the last name is remembered, so notices that alternate between names A, B, A print all
// three times.
void FileNotice::give(const std::string& name, const std::string& text) {
    if (name == last_)
        return;
    last_ = name;
    print_info_string(text);
}

// Numbers not listed fall to the default; for example, 0 gives "system error 0".
std::string file_error_text(int error) {
    switch (error) {
    case ENOENT: return "there is no such file";
    case ENOTDIR: return "a folder on its path is not a folder";
    case EISDIR: return "it is a directory";
    case EACCES:
    case EPERM: return "no permission";
    case ELOOP: return "it goes through too many links";
    case ENAMETOOLONG: return "its name is too long";
    case EROFS: return "it is on a read-only file system";
    case ENOSPC: return "no space left on the disk";
    case EDQUOT: return "the disk quota is used up";
    case EMFILE:
    case ENFILE: return "too many files are open";
    case ENOMEM: return "no memory";
    case EIO: return "an input/output error";
    case ETXTBSY: return "the file is busy";
    case EFBIG: return "the file would be larger than the system allows";
    default: return "system error " + std::to_string(error);
    }
}

// Only ENOENT changes meaning, because creating a file fails that way when a folder on its path is
// missing.
std::string creation_error_text(int error) {
    return error == ENOENT ? "there is no such folder" : file_error_text(error);
}

// Example: with least 16, size 0 gives "it is empty", size 10 gives short_fault and size 16 gives
// nullptr; with least 0 an empty file is still refused.
const char* short_file_fault(uint64_t size, uint64_t least, const char* short_fault) {
    return size == 0 ? "it is empty" : size < least ? short_fault : nullptr;
}

// A partial write advances data and loops for the rest. Example: 10000 bytes taken 4096 at a time
// need three writes.
int write_all(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // a write that takes nothing yet reports nothing
        if (n == 0)
            return EIO;
        data += n;
        count -= size_t(n);
    }
    return 0;
}

// pread leaves the descriptor's own offset alone, and offset advances locally. Example: 100 bytes
// at 1000 that arrive as 60 then 40 make the second call ask for 40 at 1060.
int read_all_at(int fd, void* data, size_t count, uint64_t offset) {
    char* at = static_cast<char*>(data);
    while (count > 0) {
        const ssize_t n = ::pread(fd, at, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return FILE_ENDED_EARLY;
        at += n;
        count -= size_t(n);
        offset += uint64_t(n);
    }
    return 0;
}

// Reads chunks until read returns 0. After an error, text keeps what was appended before it; an
// empty file returns true with text unchanged.
bool read_to_end(int fd, std::string& text) {
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        text.append(buffer, size_t(n));
    }
}

// The old file is flushed and closed first and its error then cleared, so a fault of the previous
// file never marks the new one.
void FileWriteBuf::attach(FileDescriptor file) {
    close_file();
    file_ = std::move(file);
    error_ = 0;
    setp(buffer, buffer + sizeof buffer);
}

// A write error already in error_ stays ahead of the close's, so the first failure is the one
// reported; with nothing open it returns true without looking at error_.
bool FileWriteBuf::close_file() {
    if (!file_.is_open())
        return true;
    flush_buffer();
    const int error = file_.close();
    if (error_ == 0)
        error_ = error;
    return error_ == 0;
}

// Reaching the fsync means error_ was 0, so a failed fsync becomes the first error; fsync calls
// interrupted by a signal are retried.
bool FileWriteBuf::sync_to_disk() {
    if (!flush_buffer())
        return false;
    int synced;
    do
        synced = ::fsync(file_.fd());
    while (synced != 0 && errno == EINTR);
    if (synced != 0)
        error_ = errno;
    return error_ == 0;
}

// Once error_ is set, no write is tried again, so later output is dropped and the call returns
// false.
bool FileWriteBuf::write_out(const char* data, size_t count) {
    if (error_ == 0)
        error_ = file_.is_open() ? write_all(file_.fd(), data, count) : EBADF;
    return error_ == 0;
}

// The put area is reset before the write, so bytes from a failed write are discarded, not retried
// at the next flush.
bool FileWriteBuf::flush_buffer() {
    const size_t pending = size_t(pptr() - pbase());
    setp(buffer, buffer + sizeof buffer);
    return pending == 0 ? error_ == 0 : write_out(buffer, pending);
}

// The stream's flush ends here, and -1 makes the ostream set badbit.
int FileWriteBuf::sync() { return flush_buffer() ? 0 : -1; }

// Called when the buffer is full, or with eof to ask only for a flush. After the flush the buffer
// is empty, so the character always fits.
FileWriteBuf::int_type FileWriteBuf::overflow(int_type c) {
    if (!flush_buffer())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// The strict less-than means a piece that exactly fills the room left takes the direct path.
// Example: 100 bytes free and count 100 flush the pending bytes first to keep their order, then
// write the 100 bytes directly.
std::streamsize FileWriteBuf::xsputn(const char* data, std::streamsize count) {
    if (count < epptr() - pptr()) {
        std::memcpy(pptr(), data, size_t(count));
        pbump(int(count));
        return count;
    }
    return flush_buffer() && write_out(data, size_t(count)) ? count : 0;
}
