// Tiny book files written by the tests, and helpers to read the results.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>

#include "board/notation.h"
#include "book/book.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

constexpr Key START_KEY = 0x463b96181691fc9cULL;
constexpr Key AFTER_E4_KEY = 0x823c9b50fd114196ULL;

inline std::string book_small_path() { return std::string(VORLAX_TEST_DATA) + "/book-small.bin"; }

// "e7e8" with a promotion field, in book encoding.
inline uint16_t book_move(const char* uci, int promotion_field = 0) {
    return uint16_t(promotion_field << 12 | sq(uci) << 6 | sq(uci + 2));
}

// One 16-byte record, big-endian.
inline std::string record(Key key, uint16_t move, uint16_t weight, uint32_t learn = 0) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char(key >> shift);
    bytes += char(move >> 8), bytes += char(move);
    bytes += char(weight >> 8), bytes += char(weight);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(learn >> shift);
    return bytes;
}

struct BookRecord {
    uint16_t move;
    uint16_t weight;
};

// The records of one key, in order.
inline std::string records_of(Key key, std::initializer_list<BookRecord> list) {
    std::string bytes;
    for (const BookRecord& r : list)
        bytes += record(key, r.move, r.weight);
    return bytes;
}

// A private directory for the files of one test, removed afterwards.
struct TempBooks {
    const TempDir temp;
    const std::string dir = temp.path();

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
};

// The book's choice for the position, in UCI text ("(none)" for NO_MOVE).
inline std::string book_choice(const std::string& path, const Position& pos, bool pick_best) {
    BookFile book;
    book.open_book(path);
    return move_to_uci(book.choose_book_move(pos, pick_best), pos.chess960);
}
