// Table files: finding one in the configured directories, mapping it whole
// and read-only, and reading it only through bounds-checked accessors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"

// A read-only view of a whole file. The size travels with the bytes so that
// every read can be checked against the mapping: nothing read from a table
// file is trusted to stay inside it.
struct MappedView {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;

    bool covers(uint64_t offset, uint64_t length) const {
        return offset <= size && length <= size - offset;
    }
    // Reads past the end give zero bytes. The decoder relies on this for
    // its 64-bit window, which may run a few bytes past the last block.
    uint8_t read_u8(uint64_t offset) const { return offset < size ? bytes[offset] : 0; }
    uint16_t read_le16(uint64_t offset) const {
        return uint16_t(read_u8(offset) | read_u8(offset + 1) << 8);
    }
    uint32_t read_le32(uint64_t offset) const {
        return uint32_t(read_le16(offset)) | uint32_t(read_le16(offset + 2)) << 16;
    }
    uint32_t read_be32(uint64_t offset) const {
        if (covers(offset, 4))
            return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
                   uint32_t(bytes[offset + 2]) << 8 | uint32_t(bytes[offset + 3]);
        return uint32_t(read_u8(offset)) << 24 | uint32_t(read_u8(offset + 1)) << 16 |
               uint32_t(read_u8(offset + 2)) << 8 | uint32_t(read_u8(offset + 3));
    }
};

enum MapResult {
    FILE_MAPPED,     // the view holds the whole file
    FILE_MISSING,  // no directory has the file (no message)
    FILE_EMPTY,    // a file of length 0: nothing to map, the caller reports it
    FILE_UNMAPPABLE,  // the mapping failed (message written)
};

// Directories searched for table files, in order.
extern std::vector<std::string> tb_paths;

// name + suffix opened in the first directory where it opens as a regular
// file (without blocking, so a FIFO cannot stall), and its path; no file
// when no directory has it.
OpenedFile open_table_file(const std::string& name, const std::string& suffix, std::string* path = nullptr);

// path, when given, receives the file's path (empty when it is missing).
MapResult map_table_file(const std::string& name, const std::string& suffix, MappedView& view,
                         std::string* path = nullptr);
void unmap_table_file(MappedView& view);
