/*
 * Searches each directory of tb_paths in order for a table file, then maps the file found whole
 * and read-only into a MappedView. map_table_file resets the view first, so after any failure the
 * caller holds an empty view, which unmap_table_file also accepts.
 */
#include "tablebases/mapping.h"

#include <sys/mman.h>

#include <cerrno>

#include "base/output.h"

std::vector<std::string> tb_paths;

OpenedFile open_table_file(const std::string& name, const std::string& suffix, std::string* path) {
    for (const std::string& dir : tb_paths) {
        std::string candidate = dir;
        // Adds '/' unless one is already there, so "tables" and "tables/" give the same path; an
        // empty entry becomes the root.
        if (candidate.empty() || candidate.back() != '/')
            candidate += '/';
        candidate += name + suffix;
        // a directory or a FIFO under the name is no table: the next
        // directory's file is the one meant
        OpenedFile opened = open_regular_file(candidate, O_RDONLY);
        if (opened.file.is_open()) {
            if (path)
                *path = candidate;
            return opened;
        }
    }
    return {};
}

MapResult map_table_file(const std::string& name, const std::string& suffix, MappedView& view,
                         std::string* path) {
    view = MappedView();
    std::string found;
    const OpenedFile opened = open_table_file(name, suffix, &found);
    if (path)
        *path = found;
    if (!opened.file.is_open())
        return FILE_MISSING;
    // Returns before mmap with the view still empty, so the caller's magic check then fails on it.
    if (opened.size == 0)
        return FILE_EMPTY;

    // the mapping keeps the file once its descriptor is closed
    const size_t size = size_t(opened.size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, opened.file.fd(), 0);
    if (address == MAP_FAILED) {
        // Saved before the message is built, since the string work can change errno.
        const int error = errno;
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
    // An unmapped view reads as size 0, so later reads give zeros instead of touching freed
    // memory.
    view = MappedView();
}
