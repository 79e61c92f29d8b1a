#include "book/book.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "board/movegen.h"
#include "board/random.h"

uint64_t book_random_state = 0;

namespace {

bool book_random_seeded = false;

uint64_t read_big_endian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

int promotion_field(uint16_t book_move) { return (book_move >> 12) & 7; }

// splitmix64's finaliser: spreads every input bit over the whole word
uint64_t mix_bits(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

BookEntry decode_book_entry(const unsigned char* bytes) {
    BookEntry e;
    e.key = read_big_endian(bytes, 8);
    e.move = uint16_t(read_big_endian(bytes + 8, 2));
    e.weight = uint16_t(read_big_endian(bytes + 10, 2));
    e.learn = uint32_t(read_big_endian(bytes + 12, 4));
    return e;
}

Move book_move_to_legal(const Position& pos, uint16_t book_move) {
    const int from = (book_move >> 6) & 63;
    const int to = book_move & 63;
    const int field = promotion_field(book_move);
    if (field > 4)
        return NO_MOVE;
    // the kind bits tell castling and en passant apart, so only the squares
    // and the promotion piece are compared
    const LegalMoveList legal(pos);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e) {
        const Move m = e->move;
        if (move_from(m) != from || move_to(m) != to)
            continue;
        const bool promotion = move_kind(m) == MOVE_PROMOTION;
        if (field == 0 ? !promotion : promotion && promotion_type(m) == KNIGHT + field - 1)
            return m;
    }
    return NO_MOVE;
}

bool BookFile::open_book(const std::string& name) {
    close_book();
    // a pipe or a device under the name is refused, never waited for; the
    // size is the opened file's, not of whatever the name holds now
    OpenedFile opened = open_regular_file(name, O_RDONLY);
    if (!opened.file.is_open()) {
        fault = opened.fault;
        return false;
    }
    file = std::move(opened.file);
    const uint64_t size = opened.size;
    records = size >= BOOK_DATA_OFFSET ? (size - BOOK_DATA_OFFSET) / BOOK_ENTRY_SIZE : 0;
    const uint64_t least = BOOK_DATA_OFFSET + BOOK_ENTRY_SIZE;
    if (const char* too_short = short_file_fault(size, least, "it is shorter than one entry"))
        fault = too_short;
    return true;
}

void BookFile::close_book() {
    file.close();
    records = 0;
    fault.clear();
}

bool BookFile::read_book_entry(uint64_t index, BookEntry& entry) {
    if (index >= records)
        return false;
    // index < records, so the offset lies inside the measured size
    unsigned char bytes[BOOK_ENTRY_SIZE];
    if (read_all_at(file.fd(), bytes, BOOK_ENTRY_SIZE, BOOK_DATA_OFFSET + index * BOOK_ENTRY_SIZE) != 0)
        return false;
    entry = decode_book_entry(bytes);
    return true;
}

uint64_t BookFile::find_book_entry(Key key) {
    if (records == 0)
        return BOOK_NO_ENTRY;
    // hi is the last record, so a key above every key lands on it
    uint64_t lo = 0, hi = records - 1;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        BookEntry e;
        if (!read_book_entry(mid, e))
            return BOOK_NO_ENTRY;
        if (e.key >= key)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

uint16_t BookFile::pick_book_record(Key key, bool pick_best) {
    if (!book_random_seeded)
        seed_book_random(book_entropy_seed());
    if (key == 0)
        return 0;
    const uint64_t first = find_book_entry(key);
    if (first == BOOK_NO_ENTRY)
        return 0;

    uint16_t best = 0;
    uint16_t max_weight = 0;
    uint64_t sum = 0;  // 64 bits: the weights of one key may pass 65,535
    BookEntry e;
    // a failed read ends the scan; the choice so far stands
    for (uint64_t i = first; read_book_entry(i, e) && e.key == key; ++i) {
        if (e.move == 0 || promotion_field(e.move) > 4)
            continue;
        max_weight = std::max(max_weight, e.weight);
        sum += e.weight;
        if (pick_best) {
            // the last record carrying the greatest weight
            if (e.weight == max_weight)
                best = e.move;
        } else if (sum == 0) {
            if (best == 0)
                best = e.move;
        } else if (next_book_random() % sum < e.weight) {
            // replacing an earlier choice with chance weight / sum gives
            // each move its share of the total
            best = e.move;
        }
    }
    return best;
}

Move BookFile::choose_book_move(const Position& pos, bool pick_best) {
    const uint16_t book_move = pick_book_record(pos.position_key(), pick_best);
    return book_move == 0 ? NO_MOVE : book_move_to_legal(pos, book_move);
}

void seed_book_random(uint64_t seed) {
    book_random_state = seed != 0 ? seed : BOOK_ZERO_SEED_STATE;
    book_random_seeded = true;
}

uint64_t next_book_random() { return next_xorshift(book_random_state); }

uint64_t book_entropy_seed() {
    // The millisecond alone is shared by engines started together; the
    // nanosecond counts and the addresses laid out for this process are not.
    static const int anchor = 0;
    const int local = 0;
    uint64_t seed = mix_bits(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    seed = mix_bits(seed ^ uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
    seed = mix_bits(seed ^ uint64_t(reinterpret_cast<uintptr_t>(&anchor)));
    seed = mix_bits(seed ^ uint64_t(reinterpret_cast<uintptr_t>(&local)));
    seed = mix_bits(seed ^ uint64_t(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    return seed;
}
