/*
 * Tests the opening-book reader BookFile against small files written into a per-test temporary
 * directory through TempBooks. The reader's checks cover how 16-byte big-endian records are
 * decoded and counted and how a key is located by lower-bound search. Further checks cover how a
 * move is chosen, either the heaviest or a weighted random pick, and how book encodings of
 * promotions, castling and en passant become legal moves. Files that cannot be used must give no
 * move and no output, with a fixed reason text. The random pick is checked draw by draw against a
 * reference generator after seed_book_random, and statistically over many draws.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "book_fixture.h"
#include "support/unusable_files.h"

namespace {

// Every field holds distinct bytes, so any byte-order or offset slip shows. The all-ones second
// record checks the top bits of each field. Index 2 is one past the last record, so that read
// fails and e keeps record 1's values.
TEST(BookReader, DecodesBigEndianRecordsFromTheFirstByte) {
    TempBooks books;
    const std::string path = books.write(
        "two.bin", record(0x0102030405060708ULL, 0x090A, 0x0B0C, 0x0D0E0F10) + record(~0ULL, 0xFFFF, 0xFFFE, 0xFFFFFFFD));
    BookFile book;
    ASSERT_TRUE(book.open_book(path));
    ASSERT_EQ(book.record_count(), 2u);
    BookEntry e;
    ASSERT_TRUE(book.read_book_entry(0, e));
    EXPECT_EQ(e.key, 0x0102030405060708ULL);
    EXPECT_EQ(e.move, 0x090A);
    EXPECT_EQ(e.weight, 0x0B0C);
    EXPECT_EQ(e.learn, 0x0D0E0F10u);
    ASSERT_TRUE(book.read_book_entry(1, e));
    EXPECT_EQ(e.key, ~0ULL);
    EXPECT_EQ(e.move, 0xFFFF);
    EXPECT_EQ(e.weight, 0xFFFE);
    EXPECT_EQ(e.learn, 0xFFFFFFFDu);
    EXPECT_FALSE(book.read_book_entry(2, e));
    EXPECT_EQ(e.key, ~0ULL) << "a failed read leaves the record untouched";
}

TEST(BookReader, CountsWholeRecordsOnly) {
    struct Case {
        size_t bytes;
        uint64_t records;
    };
    // The count is the file size divided by 16, rounded down. For example, 100 bytes give 6
    // records with 4 bytes left over, and 15 bytes give none. open_book still reports true for
    // these sizes.
    const Case cases[] = {{0, 0}, {1, 0}, {15, 0}, {16, 1}, {31, 1}, {100, 6}, {112, 7}};
    TempBooks books;
    for (const Case& c : cases) {
        BookFile book;
        // The same name is reused in each case, and the truncating write replaces the previous
        // case's file.
        ASSERT_TRUE(book.open_book(books.write("sized.bin", std::string(c.bytes, '\x11'))));
        EXPECT_EQ(book.record_count(), c.records) << c.bytes << " bytes";
    }
}

TEST(BookReader, FindsTheFirstRecordNotBelowTheKey) {
    TempBooks books;
    std::string bytes;
    // Keys are sorted and repeated, which is the layout the lower-bound search relies on.
    for (Key k : {5, 5, 9, 12, 12, 12, 40})
        bytes += record(k, 1, 1);
    BookFile book;
    ASSERT_TRUE(book.open_book(books.write("keys.bin", bytes)));
    // Each pair is a key and the expected index of the first record whose key is not below it. For
    // example, 6 gives index 2 (the 9), and 12 gives index 3, the first of three 12s. Keys above
    // every record, such as 41 or all-ones, give 6, which is the last index and not the count 7.
    const std::pair<Key, uint64_t> cases[] = {{1, 0}, {5, 0}, {6, 2}, {9, 2}, {10, 3}, {12, 3},
                                              {13, 6}, {40, 6}, {41, 6}, {~0ULL, 6}};
    for (const auto& [key, index] : cases)
        EXPECT_EQ(book.find_book_entry(key), index) << key;

    // A BookFile that was never opened answers with BOOK_NO_ENTRY.
    BookFile closed;
    EXPECT_EQ(closed.find_book_entry(5), BOOK_NO_ENTRY);
}

// The start position's records in a tiny file, and the move chosen.
TEST(BookChoice, EdgeCasesOfTheChoice) {
    // book_move packs the from-square into bits 6-11 and the to-square into bits 0-5, with the
    // promotion field in bits 12 and up.
    const uint16_t E2E4 = book_move("e2e4"), D2D4 = book_move("d2d4"), C2C4 = book_move("c2c4");
    struct Case {
        const char* name;
        std::string bytes;
        bool pick_best;
        const char* expected;
    };
    // With pick_best, a weight equal to the current maximum replaces it, so the last of several
    // equal heaviest moves wins, including when all weights are 0. The random pick with all
    // weights 0 keeps the first counted move. Move-0 records neither set a maximum nor count as a
    // first move. A promotion field on a plain pawn move, or above 4, matches no legal move, and
    // records keyed outside the position are ignored.
    const Case cases[] = {
        {"ties: the last heaviest", records_of(START_KEY, {{E2E4, 10}, {D2D4, 5}, {C2C4, 10}}), true, "c2c4"},
        {"heaviest in the middle", records_of(START_KEY, {{E2E4, 5}, {D2D4, 10}, {C2C4, 3}}), true, "d2d4"},
        {"all weights 0, best", records_of(START_KEY, {{E2E4, 0}, {D2D4, 0}, {C2C4, 0}}), true, "c2c4"},
        {"all weights 0, random", records_of(START_KEY, {{E2E4, 0}, {D2D4, 0}, {C2C4, 0}}), false, "e2e4"},
        {"move 0 sets no maximum", records_of(START_KEY, {{E2E4, 3}, {0, 65535}, {D2D4, 3}}), true, "d2d4"},
        {"move 0 is no first move", records_of(START_KEY, {{0, 0}, {E2E4, 0}}), false, "e2e4"},
        {"only move 0", records_of(START_KEY, {{0, 9}}), true, "(none)"},
        {"promotion field above 4 skipped", records_of(START_KEY, {{uint16_t(E2E4 | 5 << 12), 100}, {D2D4, 1}}),
         true, "d2d4"},
        {"knight field on a plain move", records_of(START_KEY, {{uint16_t(E2E4 | 1 << 12), 1}}), true, "(none)"},
        {"bit 15 unused", records_of(START_KEY, {{uint16_t(E2E4 | 0x8000), 1}}), true, "e2e4"},
        {"illegal book move", records_of(START_KEY, {{book_move("e2e5"), 1}}), true, "(none)"},
        {"keys around the position", record(1, D2D4, 1) + record(START_KEY, E2E4, 1) + record(~0ULL, C2C4, 1),
         true, "e2e4"},
        {"every key below", record(1, E2E4, 1) + record(START_KEY - 1, E2E4, 1), true, "(none)"},
        {"every key above", record(START_KEY + 1, E2E4, 1) + record(~0ULL, E2E4, 1), true, "(none)"},
        {"a key-0 header first", record(0, C2C4, 65535) + records_of(START_KEY, {{D2D4, 1}}), true, "d2d4"},
        {"first record at byte 0", records_of(START_KEY, {{E2E4, 1}}), true, "e2e4"},
        {"100 bytes: six records",
         records_of(START_KEY, {{E2E4, 1}, {E2E4, 1}, {E2E4, 1}, {E2E4, 1}, {E2E4, 1}, {D2D4, 2}}) + "abcd", true,
         "d2d4"},
        {"truncated last record",
         records_of(START_KEY, {{E2E4, 1}}) + record(START_KEY, D2D4, 100).substr(0, 10), true, "e2e4"},
    };
    const Position start = load(START_FEN);
    TempBooks books;
    for (const Case& c : cases) {
        // The generator is reseeded before each case so the random cases do not depend on the
        // order of the cases.
        seed_book_random(1);
        EXPECT_EQ(book_choice(books.write("case.bin", c.bytes), start, c.pick_best), c.expected) << c.name;
    }
}

// A position key of 0 yields move 0 in both modes, even though the file holds a key-0 record of
// weight 5.
TEST(BookChoice, KeyZeroIsNeverPlayed) {
    TempBooks books;
    BookFile book;
    ASSERT_TRUE(book.open_book(books.write("zero.bin", records_of(0, {{book_move("e2e4"), 5}}))));
    EXPECT_EQ(book.pick_book_record(0, true), 0);
    EXPECT_EQ(book.pick_book_record(0, false), 0);
}

// Promotion fields 1 to 4 map to knight, bishop, rook and queen, while 0 and 5 on a last-rank pawn
// move give NO_MOVE. Castling is written as king to rook square, so e1g1 matches nothing. En
// passant is written as a plain from-to move.
TEST(BookChoice, SpecialMovesBecomeTheLegalMoves) {
    struct Case {
        const char* fen;
        bool chess960;
        uint16_t book;
        Move expected;
    };
    const char* promotion = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
    const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* castling_black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* castling960 = "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1";
    const Case cases[] = {
        {promotion, false, book_move("e7e8", 4), encode_promotion(sq("e7"), sq("e8"), QUEEN)},
        {promotion, false, book_move("e7e8", 3), encode_promotion(sq("e7"), sq("e8"), ROOK)},
        {promotion, false, book_move("e7e8", 2), encode_promotion(sq("e7"), sq("e8"), BISHOP)},
        {promotion, false, book_move("e7e8", 1), encode_promotion(sq("e7"), sq("e8"), KNIGHT)},
        {promotion, false, book_move("e7e8", 0), NO_MOVE},
        {promotion, false, book_move("e7e8", 5), NO_MOVE},
        {castling, false, book_move("e1h1"), encode_castling(sq("e1"), sq("h1"))},
        {castling, false, book_move("e1a1"), encode_castling(sq("e1"), sq("a1"))},
        {castling, false, book_move("e1g1"), NO_MOVE},
        {castling_black, false, book_move("e8h8"), encode_castling(sq("e8"), sq("h8"))},
        {castling960, true, book_move("g1h1"), encode_castling(sq("g1"), sq("h1"))},
        {castling960, true, book_move("g1b1"), encode_castling(sq("g1"), sq("b1"))},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, book_move("e5d6"), encode_en_passant(sq("e5"), sq("d6"))},
    };
    TempBooks books;
    for (const Case& c : cases) {
        const Position pos = load(c.fen, c.chess960);
        EXPECT_EQ(book_move_to_legal(pos, c.book), c.expected) << c.fen << " " << c.book;
        // and through a file holding the position's record
        BookFile book;
        // A one-record file keyed by position_key sends the same encoding through
        // choose_book_move, so the translation is also checked along the file path.
        ASSERT_TRUE(book.open_book(books.write("special.bin", record(pos.position_key(), c.book, 1))));
        EXPECT_EQ(book.choose_book_move(pos, true), c.expected) << c.fen;
    }
}

// Bad files give no move; the reader itself prints nothing (the root step
// names the book once).
TEST(BookFiles, BadFilesGiveNoMove) {
    TempBooks books;
    const std::string fifo = books.dir + "/pipe.bin";
    // A named pipe at a book path must be refused, not opened and waited on.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Each case is a file that yields no usable record. In the last case both promotion fields, 6
    // and 7, are out of range, so both records are skipped.
    const std::pair<const char*, std::string> cases[] = {
        {"missing", books.dir + "/missing.bin"},
        {"empty", books.write("empty.bin", "")},
        {"directory", books.dir},
        {"pipe", fifo},
        {"1 byte", books.write("one.bin", "\x46")},
        {"15 bytes", books.write("fifteen.bin", record(START_KEY, book_move("e2e4"), 1).substr(0, 15))},
        {"corrupt promotion fields",
         books.write("corrupt.bin", records_of(START_KEY, {{uint16_t(book_move("e2e4") | 6 << 12), 5},
                                                           {uint16_t(book_move("d2d4") | 7 << 12), 9}}))},
    };
    const Position start = load(START_FEN);
    for (const auto& [name, path] : cases)
        for (bool best : {true, false}) {
            // Both streams are captured for each mode, because the reader must stay silent and
            // leave naming the book to the root step.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_EQ(book_choice(path, start, best), "(none)") << name;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        }
}

// Why each bad file gives nothing, in the words of the notice; a pipe is
// refused, not waited for, whether or not it has a writer.
TEST(BookFiles, EachUnusableFileSaysWhy) {
    // Each reason text is compared exactly.
    const std::pair<const char*, const char*> cases[] = {
        {"missing folder", "there is no such file"},
        {"directory", "it is a directory"},
        {"pipe", "it is not a regular file"},
        {"link to a pipe", "it is not a regular file"},
        {"loop of links", "it goes through too many links"},
        {"dangling link", "there is no such file"},
        {"empty file", "it is empty"},
        {"short file", "it is shorter than one entry"},
    };
    for (const auto& [kind, reason] : cases) {
        // A fresh directory per case keeps the kinds of file from interfering with each other.
        // make_unusable returns the name it created, which is empty if it could not build that
        // kind.
        TempBooks books;
        const std::string name = make_unusable(books.temp, "book.bin", kind);
        ASSERT_FALSE(name.empty()) << kind;
        BookFile book;
        book.open_book(books.dir + "/" + name);
        EXPECT_EQ(book.unusable_reason(), reason) << kind;
        // After a failed open, every query answers as if the book were empty.
        EXPECT_EQ(book.record_count(), 0u) << kind;
        EXPECT_EQ(book.find_book_entry(START_KEY), BOOK_NO_ENTRY) << kind;
        EXPECT_EQ(book.choose_book_move(load(START_FEN), true), NO_MOVE) << kind;
    }
    TempBooks books;
    BookFile book;
    ASSERT_TRUE(book.open_book(books.write("one.bin", record(START_KEY, book_move("e2e4"), 1))));
    // A usable file leaves the reason empty, and close_book leaves the book not open.
    EXPECT_EQ(book.unusable_reason(), "");
    book.close_book();
    EXPECT_FALSE(book.is_open());
}

// The records come from the file that was opened, whatever the name holds
// afterwards: a pipe put in its place cannot stall a read.
TEST(BookFiles, ReadsStayWithTheFileThatWasOpened) {
    TempBooks books;
    const std::string path = books.write("swapped.bin", records_of(START_KEY, {{book_move("d2d4"), 3}}));
    BookFile book;
    ASSERT_TRUE(book.open_book(path));
    // The path now names a pipe, yet the choice is still d2d4, so the records come from the file
    // handle opened earlier and not from a fresh open of the name.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(move_to_uci(book.choose_book_move(load(START_FEN), true), false), "d2d4");
}

// The documented generator, written out again.
struct ReferenceRandom {
    uint64_t x;
    explicit ReferenceRandom(uint64_t seed) : x(seed ? seed : BOOK_ZERO_SEED_STATE) {}
    uint64_t next() {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1DULL;
    }
};

TEST(BookRandom, SeededDrawsFollowTheFormula) {
    // Seed 1 gives the same first draw and state as next_xorshift from seed 1.
    seed_book_random(1);
    EXPECT_EQ(next_book_random(), 0x47e4ce4b896cdd1dULL);
    EXPECT_EQ(book_random_state, 0x2000001ULL);

    // a zero seed does not freeze the generator
    seed_book_random(0);
    // A hundred distinct draws show the sequence runs on after a zero seed.
    EXPECT_EQ(book_random_state, BOOK_ZERO_SEED_STATE);
    std::map<uint64_t, int> seen;
    for (int i = 0; i < 100; ++i)
        ++seen[next_book_random()];
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_NE(book_random_state, 0u);
}

TEST(BookRandom, SeededChoicesAreExact) {
    const uint16_t moves[] = {book_move("e2e4"), book_move("d2d4"), book_move("c2c4"), book_move("g1f3")};
    const std::vector<std::vector<uint16_t>> weight_sets = {
        {27, 12, 3, 1}, {0, 0, 5, 5}, {65535, 65535, 65535, 1}, {0, 0, 0, 0}};
    TempBooks books;
    for (const auto& weights : weight_sets)
        for (uint64_t seed : {0ULL, 1ULL, 42ULL, 0xDEADBEEFCAFEULL}) {
            std::string bytes;
            for (size_t i = 0; i < weights.size(); ++i)
                bytes += record(START_KEY, moves[i], weights[i]);
            // a move-0 record in the middle draws nothing
            bytes.insert(32, record(START_KEY, 0, 500));
            BookFile book;
            ASSERT_TRUE(book.open_book(books.write("seeded.bin", bytes)));

            seed_book_random(seed);
            ReferenceRandom reference(seed);
            // successive choices continue one sequence
            for (int call = 0; call < 20; ++call) {
                // Running weighted pick: each record with a positive running sum draws once and
                // replaces the choice when the draw modulo the sum is below its weight. While the
                // sum is 0, the first move is kept and nothing is drawn. For example, weights
                // {0,0,5,5} pick e2e4 with no draw and skip d2d4. Then c2c4 always replaces it
                // (draw % 5 < 5), and g1f3 replaces that when draw % 10 < 5. A zero-weight move
                // therefore survives only when every weight is 0.
                uint16_t expected = 0;
                uint64_t sum = 0;
                for (size_t i = 0; i < weights.size(); ++i) {
                    sum += weights[i];
                    if (sum == 0 ? expected == 0 : reference.next() % sum < weights[i])
                        expected = moves[i];
                }
                ASSERT_EQ(book.pick_book_record(START_KEY, false), expected) << seed << " call " << call;
                // Matching the reference state shows the reader draws exactly once per record with
                // a positive running sum, and not for the move-0 record.
                ASSERT_EQ(book_random_state, reference.x) << "one draw per counted record";
            }
        }
}

// Each move is played with a frequency close to its share, also when the
// weights sum past 65,535; a move of weight 0 never is.
TEST(BookRandom, FrequenciesFollowTheWeights) {
    const uint16_t moves[] = {book_move("e2e4"), book_move("d2d4"), book_move("c2c4"), book_move("g1f3")};
    const std::vector<std::vector<uint16_t>> weight_sets = {{40000, 20000, 10000, 0}, {3, 1, 1, 5}};
    // Fewer draws are used under a sanitizer, and the bound below widens to match.
    const int draws = sanitized() ? 2000 : 20000;
    TempBooks books;
    for (const auto& weights : weight_sets) {
        std::string bytes;
        double total = 0;
        for (size_t i = 0; i < weights.size(); ++i) {
            bytes += record(START_KEY, moves[i], weights[i]);
            total += weights[i];
        }
        BookFile book;
        ASSERT_TRUE(book.open_book(books.write("weights.bin", bytes)));
        // The generator is seeded from book_entropy_seed() instead of a fixed seed. The bound is
        // wide enough for any sequence.
        seed_book_random(book_entropy_seed());
        std::map<uint16_t, int> count;
        for (int i = 0; i < draws; ++i)
            ++count[book.pick_book_record(START_KEY, false)];
        for (size_t i = 0; i < weights.size(); ++i) {
            const double share = weights[i] / total;
            const double freq = double(count[moves[i]]) / draws;
            // six standard deviations: a failure is a fault, not bad luck
            const double bound = 6 * std::sqrt(share * (1 - share) / draws) + 1e-9;
            EXPECT_NEAR(freq, share, bound) << "weight " << weights[i];
        }
        // No draw may return move 0, the result when nothing is picked.
        EXPECT_EQ(count[0], 0);
    }
}

}  // namespace
