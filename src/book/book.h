// Reader of opening books in the Polyglot format and the choice of a book
// move for a position.
//
// File layout: whole 16-byte records from the first byte of the file, every
// number big-endian (high byte first), sorted by key in unsigned order;
// records of one position are consecutive, in file order:
//
//   bytes 0-7    key     position key (the engine's position_key)
//   bytes 8-9    move    to bits 0-5, from bits 6-11, promotion bits 12-14
//                        (0 none, 1 knight .. 4 queen), bit 15 unused
//   bytes 10-11  weight
//   bytes 12-15  learn   read, never used
//
// Castling is stored as the king moving onto its own rook, the same from/to
// pair as our castling moves. Bytes after the last whole record are ignored.
// The file is never trusted: every read is checked before its record is used.
#pragma once

#include <cstdint>
#include <string>

#include "base/files.h"
#include "board/position.h"

struct BookEntry {
    Key key = 0;
    uint16_t move = 0;
    uint16_t weight = 0;
    uint32_t learn = 0;
};

constexpr int BOOK_ENTRY_SIZE = 16;
// the first record begins at the first byte, as in every Polyglot book
constexpr uint64_t BOOK_DATA_OFFSET = 0;
// find_book_entry's answer when there is no record to find
constexpr uint64_t BOOK_NO_ENTRY = UINT64_MAX;

// A record of 16 bytes as laid out in the file.
BookEntry decode_book_entry(const unsigned char* bytes);

// The legal move of the position that a book move stands for, else NO_MOVE.
// A promotion field of 0 matches only a move that is no promotion, 1 to 4
// only the promotion to that piece; fields above 4 match nothing.
Move book_move_to_legal(const Position& pos, uint16_t book_move);

class BookFile {
public:
    // Opens the file read-only without waiting and measures its size; false
    // when it did not open or is no regular file.
    bool open_book(const std::string& name);
    void close_book();
    bool is_open() const { return file.is_open(); }
    // Whole records of the open file; 0 when none is open.
    uint64_t record_count() const { return records; }
    // Why the book last opened gives no move in any position, in the
    // engine's words ("it is a directory", "it is empty", ...); empty when
    // it holds records.
    const std::string& unusable_reason() const { return fault; }

    // Record i into entry; false (entry untouched) when it cannot be read whole.
    bool read_book_entry(uint64_t index, BookEntry& entry);
    // Index of the first record whose key is not below the given key (the last
    // record when every key is below it), or BOOK_NO_ENTRY when no file with
    // records is open or a read failed.
    uint64_t find_book_entry(Key key);

    // The book move (in book encoding) chosen among the records of the key,
    // or 0. Records with move 0 or a promotion field above 4 count for
    // nothing; key 0 is the header some tools write and is never played.
    uint16_t pick_book_record(Key key, bool pick_best);
    // The chosen book move of the position as one of its legal moves, or NO_MOVE.
    Move choose_book_move(const Position& pos, bool pick_best);

private:
    // Every read goes through this descriptor: the name is looked at once,
    // by the open, so a file swapped under it later changes nothing.
    FileDescriptor file;
    uint64_t records = 0;
    std::string fault;
};

// The book's state of the xorshift64* generator (board/random.h), seeded
// once per process by the first choice unless seeded before; each draw is
// next_xorshift's, all 64 bits. A seed of 0 is replaced by
// BOOK_ZERO_SEED_STATE, since a zero state would never leave zero.
constexpr uint64_t BOOK_ZERO_SEED_STATE = 0x9E3779B97F4A7C15ULL;
extern uint64_t book_random_state;
void seed_book_random(uint64_t seed);
uint64_t next_book_random();
// A seed that differs between processes started in the same millisecond.
uint64_t book_entropy_seed();
