#include "tablebases/mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"
#include "base/output.h"

std::vector<std::string> tb_paths;

int open_table_file(const std::string& name, const std::string& suffix, std::string* path) {
    for (const std::string& dir : tb_paths) {
        std::string candidate = dir;
        if (candidate.empty() || candidate.back() != '/')
            candidate += '/';
        candidate += name + suffix;
        // a directory or a FIFO under the name is no table: the next
        // directory's file is the one meant
        const OpenedFile opened = open_regular_file(candidate, O_RDONLY);
        if (opened.fd >= 0) {
            if (path)
                *path = candidate;
            return opened.fd;
        }
    }
    return -1;
}

MapResult map_table_file(const std::string& name, const std::string& suffix, MappedView& view,
                         std::string* path) {
    view = MappedView();
    std::string found;
    const int fd = open_table_file(name, suffix, &found);
    if (path)
        *path = found;
    if (fd < 0)
        return FILE_MISSING;

    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        const int error = errno;
        ::close(fd);
        print_info_string("Could not map " + found + ": " + file_error_text(error));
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
        print_info_string("Could not map " + found + ": " + file_error_text(error));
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
