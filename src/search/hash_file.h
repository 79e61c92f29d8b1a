// The hash table's image on disk, little-endian:
//
//   0  uint32  table size in megabytes, a power of two from 4 to 2048
//   4  3 bytes zero
//   7  uint8   generation when saved
//   8  uint32  cluster count = megabytes * 32768
//   12         the clusters in index order, 32 bytes each, as in memory
//
// There is no magic number or checksum, so a file is trusted only after its
// header and its length agree; until then the table is not touched.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "search/hash_table.h"

constexpr uint64_t HASH_FILE_HEADER_BYTES = 12;
constexpr uint64_t HASH_FILE_BLOCK_BYTES = 1u << 21;  // clusters move in 2 MiB blocks

// Writes the table's image; false when the stream failed.
bool write_hash_image(std::ostream& out, const HashTable& table);
// Reads the clusters of the image file fd into a table already sized for
// its header: 0, or read_all_at's answer for the read that failed.
int read_hash_image(int fd, HashTable& table);

// Loads read no byte of a file at or beyond this offset, and a read there
// gives hash_file_read_failure (an error number, EIO as a damaged disk
// would, or FILE_ENDED_EARLY as a file that shrank); tests set them, the
// engine leaves the limit at its maximum.
extern uint64_t hash_file_read_limit;
extern int hash_file_read_failure;

// The two buttons, each reporting its outcome as an "info string" line; an
// empty path names no file.
//
// The save replaces the file that path names, links followed, with
// hash_table's image. The image is written into a file that gets its name
// only once complete and on the disk (a file without a name where the
// system offers one, so that a save cut short leaves nothing behind), then
// takes the old file's place and its permission bits. A directory, pipe or
// device, or a file the user may not write, is refused and left as it is.
void save_hash_file(const std::string& path);
// The load fills hash_table from the file, at the file's size; a load that
// fails for any reason leaves the table as it was, its size and entries.
void load_hash_file(const std::string& path);
