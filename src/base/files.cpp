#include "base/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/output.h"

namespace {

// Why a file of this mode is refused: it is no regular file.
const char* kind_fault(mode_t mode) { return S_ISDIR(mode) ? "it is a directory" : "it is not a regular file"; }

}  // namespace

OpenedFile open_regular_file(const std::string& path, int flags, int mode) {
    OpenedFile opened;
    if (path.empty()) {
        opened.fault = "no file is named";
        return opened;
    }
    // A device is refused before it is opened, since an open alone can set
    // one going; the check on the open file below holds against a swap.
    struct stat named;
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        opened.fault = kind_fault(named.st_mode);
        return opened;
    }
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.error = errno;
        // a pipe opened for writing without a reader: refused, not waited for
        opened.fault = opened.error == ENXIO                      ? "it is not a regular file"
                       : opened.error == ENOENT && (flags & O_CREAT) ? "there is no such folder"
                                                                     : file_error_text(opened.error);
        return opened;
    }
    struct stat info;
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        opened.error = examined ? 0 : errno;
        opened.fault = examined ? kind_fault(info.st_mode) : file_error_text(opened.error);
        ::close(fd);
        return opened;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

OpenedFile open_file_or_pipe(const std::string& path) {
    struct stat named;
    if (::stat(path.c_str(), &named) != 0 || !S_ISFIFO(named.st_mode))
        return open_regular_file(path, O_RDONLY);
    OpenedFile opened;
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.error = errno;
        opened.fault = file_error_text(opened.error);
        return opened;
    }
    // the name may have been swapped since it was looked at
    struct stat info;
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !(S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode))) {
        opened.error = examined ? 0 : errno;
        opened.fault = examined ? kind_fault(info.st_mode) : file_error_text(opened.error);
        ::close(fd);
        return opened;
    }
    // reads wait for a writer's data; with no writer left they end at once
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

bool names_a_file(const std::string& name) {
    return name.find_first_not_of(" \t\n") != std::string::npos && name != "<empty>";
}

void FileNotice::give(const std::string& name, const std::string& text) {
    if (name == last_)
        return;
    last_ = name;
    print_info_string(text);
}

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
    case EFBIG: return "the file would be too large";
    default: return "system error " + std::to_string(error);
    }
}

bool write_all(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= size_t(n);
    }
    return true;
}

bool read_all_at(int fd, void* data, size_t count, uint64_t offset) {
    char* at = static_cast<char*>(data);
    while (count > 0) {
        const ssize_t n = ::pread(fd, at, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        count -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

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

void FileWriteBuf::attach(int fd) {
    close_file();
    fd_ = fd;
    failed_ = false;
    setp(buffer, buffer + sizeof buffer);
}

bool FileWriteBuf::close_file() {
    if (fd_ < 0)
        return true;
    bool ok = flush_buffer();
    if (::close(fd_) != 0 && errno != EINTR)
        ok = false;
    fd_ = -1;
    return ok && !failed_;
}

bool FileWriteBuf::flush_buffer() {
    const size_t pending = size_t(pptr() - pbase());
    setp(buffer, buffer + sizeof buffer);
    if (pending == 0 || failed_)
        return !failed_;
    if (fd_ < 0 || !write_all(fd_, buffer, pending))
        failed_ = true;
    return !failed_;
}

int FileWriteBuf::sync() { return flush_buffer() ? 0 : -1; }

FileWriteBuf::int_type FileWriteBuf::overflow(int_type c) {
    if (!flush_buffer())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FileWriteBuf::xsputn(const char* data, std::streamsize count) {
    if (count < epptr() - pptr()) {
        std::memcpy(pptr(), data, size_t(count));
        pbump(int(count));
        return count;
    }
    if (!flush_buffer() || fd_ < 0 || !write_all(fd_, data, size_t(count))) {
        failed_ = true;
        return 0;
    }
    return count;
}
