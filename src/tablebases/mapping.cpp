#include "tablebases/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "base/output.h"

std::vector<std::string> tb_paths;

void write_table_message(const std::string& text) {
    std::cout << LOCK_OUTPUT << text << std::endl << UNLOCK_OUTPUT;
}

int open_table_file(const std::string& name, const std::string& suffix, std::string* path) {
    for (const std::string& dir : tb_paths) {
        std::string candidate = dir;
        if (candidate.empty() || candidate.back() != '/')
            candidate += '/';
        candidate += name + suffix;
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            if (path)
                *path = candidate;
            return fd;
        }
    }
    return -1;
}

MapResult map_table_file(const std::string& name, const std::string& suffix, MappedView& view) {
    view = MappedView();
    const int fd = open_table_file(name, suffix);
    if (fd < 0)
        return FILE_MISSING;

    // only a regular file can be mapped whole; a directory or a FIFO that
    // carries a table's name is a mapping failure, not a hang
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        write_table_message("CreateFileMapping() failed.");
        return FILE_UNMAPPABLE;
    }
    if (info.st_size == 0) {
        ::close(fd);
        return FILE_EMPTY;
    }

    const size_t size = size_t(info.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);  // the mapping keeps the file
    if (address == MAP_FAILED) {
        write_table_message("MapViewOfFile() failed, filename = " + name + suffix +
                            ", error = " + std::to_string(error));
        return FILE_UNMAPPABLE;
    }
    view.bytes = static_cast<const uint8_t*>(address);
    view.size = uint64_t(size);
    return FILE_MAPPED;
}

void unmap_table_file(MappedView& view) {
    if (view.bytes)
        ::munmap(const_cast<uint8_t*>(view.bytes), size_t(view.size));
    view = MappedView();
}
